// The application's edit control: a control of the class library that the
// application lends the grid for one edit in place of the in-place editor.
// The grid makes it a sibling placed over the current cell, loads the cell's
// text into it as its class takes text, hooks its window procedure so that
// the keys that leave the cell come back to the grid, and reads the result
// back as text when the editor closes, after the control validated it.
//
// The control is borrowed, never owned: its parent, tab stop, font, colour
// and alignment are not given back. While it shows, its visible flag is
// false although its window is visible, so that the form's focus order, tab
// order and alignment pass it by; the flag is true only while the grid
// searches the focus order and before the control is hidden.

#include "ZuroRovaControl_p.h"
#include "ZuroRova_p.h"
#include "platform/gui/ComCtrls.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Mask.h"
#include "platform/gui/StdCtrls.h"
#include "platform/rtl/ClockService.h"

using zurorova_detail::Guarded;

namespace {

// Keys the layer's key table leaves out (Ctrl+Break, Execute).
constexpr WORD kVkCancel = 0x03;
constexpr WORD kVkExecute = 0x2B;

bool IsArrow(WORD key) {
    return key == VK_LEFT || key == VK_RIGHT || key == VK_UP || key == VK_DOWN;
}

// The item of a list of strings, the empty text outside it.
WideString ItemText(TStrings* items, int index) {
    if (items == nullptr || index < 0 || index >= items->Count()) {
        return WideString();
    }
    return WideString(items->Get(index));
}

int ItemIndexOf(TStrings* items, const WideString& text) {
    return items != nullptr ? items->IndexOf(text.ToAnsi()) : -1;
}

// The text as a date-time under the user's locale, as a typed cell is read.
bool TextToDateTime(const WideString& text, TDateTime& value) {
    Variant date;
    if (!TryChangeVarType(date, Variant(text), varDate)) {
        return false;
    }
    value = date.AsDouble();
    return true;
}

// A picker shows the date or the time of day the text names; a text that
// names none, or a day the picker cannot show, gives today or midnight.
void LoadDateTimePicker(TDateTimePicker* picker, const WideString& text) {
    TDateTime value = 0;
    const bool named = TextToDateTime(text, value);
    const bool time = picker->GetKind() == dtkTime;
    const TDateTime fallback = time ? 0 : Date();
    const auto set = [&](TDateTime v) { time ? picker->SetTime(v) : picker->SetDate(v); };
    if (named) {
        try {
            set(value);
            return;
        } catch (const EConvertError&) {
        }
    }
    set(fallback);
}

// A calendar selects the day the text names; a text that names none, or a
// day the calendar cannot show, selects today.
void LoadMonthCalendar(TMonthCalendar* calendar, const WideString& text) {
    TDateTime value = 0;
    if (TextToDateTime(text, value)) {
        try {
            calendar->SetDate(value);
            return;
        } catch (const EConvertError&) {
        }
    }
    calendar->SetDate(Date());
}

bool IsMultiLineEdit(TCustomEdit* edit) {
    return edit->HandleAllocated() &&
           (GetWindowLongA(edit->GetHandle(), GWL_STYLE) & static_cast<LONG>(ES_MULTILINE)) != 0;
}

} // namespace

// ---------------------------------------------------------------------------
// Dispatchers

void TZuroRova::GetEditControlText(int col, int row, TWinControl* control, WideString& text,
                                   bool& doSetText) {
    if (OnGetEditControlText) {
        Guarded([&] { OnGetEditControlText(this, col, row, control, text, doSetText); });
    }
}

void TZuroRova::GetEditControlResult(int col, int row, TWinControl* control, WideString& text) {
    if (OnGetEditControlResult) {
        Guarded([&] { OnGetEditControlResult(this, col, row, control, text); });
    }
}

void TZuroRova::TControlPart::ReportEditControlError(const AnsiString& message) {
    if (g.OnEditControlValidateError) {
        Guarded([&] { g.OnEditControlValidateError(&g, g.GetCol(), g.GetRow(), message); });
    }
}

// ---------------------------------------------------------------------------
// The control's text

WideString TZuroRova::ReadFEditControlText() const {
    if (control_->editor.editControl == nullptr) {
        return WideString();
    }
    return WideString(control_->editor.editControl->GetText());
}

void TZuroRova::WriteFEditControlText(const WideString& text) {
    if (control_->editor.editControl != nullptr) {
        control_->editor.editControl->SetText(text.ToAnsi());
    }
}

void TZuroRova::LoadEditControl(const WideString& value) {
    TWinControl* control = control_->editor.editControl;
    if (control == nullptr) {
        return;
    }
    // A button, a group box or a panel shows its caption, not the cell.
    bool doSetText = dynamic_cast<TButtonControl*>(control) == nullptr &&
                     dynamic_cast<TGroupBox*>(control) == nullptr &&
                     dynamic_cast<TCustomPanel*>(control) == nullptr;
    WideString text = value;
    GetEditControlText(GetCol(), GetRow(), control, text, doSetText);
    if (!doSetText) {
        return;
    }
    if (auto* radio = dynamic_cast<TCustomRadioGroup*>(control)) {
        radio->SetItemIndex(ItemIndexOf(radio->GetItems(), text));
        return;
    }
    if (auto* masked = dynamic_cast<TCustomMaskEdit*>(control)) {
        masked->SetText(text.ToAnsi());
        return;
    }
    if (dynamic_cast<TCustomEdit*>(control) != nullptr) {
        // Emptied first, so that an equal text still counts as set.
        control->SetText(AnsiString());
    }
    WriteFEditControlText(text);
    if (ReadFEditControlText() != text) {
        // A drop-down list takes a text only as one of its items.
        if (auto* combo = dynamic_cast<TCustomComboBox*>(control)) {
            combo->SetItemIndex(ItemIndexOf(combo->GetItems(), text));
        } else if (auto* picker = dynamic_cast<TDateTimePicker*>(control)) {
            LoadDateTimePicker(picker, text);
        }
        return;
    }
    if (auto* list = dynamic_cast<TCustomListBox*>(control)) {
        list->SetItemIndex(ItemIndexOf(list->GetItems(), text));
    } else if (auto* calendar = dynamic_cast<TMonthCalendar*>(control)) {
        LoadMonthCalendar(calendar, text);
    } else if (auto* track = dynamic_cast<TTrackBar*>(control)) {
        int position = 0;
        if (TryStrToInt(text.ToAnsi(), position)) {
            track->SetPosition(position);
        }
    }
}

WideString TZuroRova::TControlPart::EditControlResultText() const {
    TWinControl* control = editor.editControl;
    if (auto* list = dynamic_cast<TCustomListBox*>(control)) {
        return ItemText(list->GetItems(), list->GetItemIndex());
    }
    if (auto* radio = dynamic_cast<TCustomRadioGroup*>(control)) {
        return ItemText(radio->GetItems(), radio->GetItemIndex());
    }
    if (auto* track = dynamic_cast<TTrackBar*>(control)) {
        return WideString(IntToStr(track->GetPosition()));
    }
    // A masked edit's value, not the blank characters it shows.
    if (auto* masked = dynamic_cast<TCustomMaskEdit*>(control)) {
        return WideString(masked->GetText());
    }
    if (auto* calendar = dynamic_cast<TMonthCalendar*>(control)) {
        return WideString(FormatDateTime(FormatSettings.ShortDateFormat, calendar->GetDate()));
    }
    return g.ReadFEditControlText();
}

// ---------------------------------------------------------------------------
// Placing and focusing

int TZuroRova::TControlPart::EditControlBorderOffset() const {
    if (g.GetBorderStyle() == bsNone) {
        return 0;
    }
    return g.GetCtl3D() ? 2 : 1;
}

void TZuroRova::PositionEditControl() {
    TWinControl* control = control_->editor.editControl;
    if (control == nullptr) {
        return;
    }
    const int col = GetCol();
    const int row = GetRow();
    // Each line the control makes grow scrolls the cell into view and
    // places the control again; a line that cannot grow ends it.
    for (;;) {
        const TRect r = CellRect(col, row);
        const int offset = control_->EditControlBorderOffset();
        control->SetBounds(GetLeft() + offset + r.Left, GetTop() + offset + r.Top, r.Width(),
                           r.Height());
        if ((EditControlOptions & ecoAutoIncreaseRowHeight) != 0 &&
            r.Height() < control->GetHeight()) {
            const int height = control->GetHeight() + RowGridLineWidth(row);
            const int before = GetRowHeights(row);
            if (before != height) {
                SetRowHeights(row, height);
                if (GetRowHeights(row) != before) {
                    DoClampInView();
                    continue;
                }
            }
        }
        if ((EditControlOptions & ecoAutoIncreaseColumnWidth) != 0 &&
            r.Width() < control->GetWidth()) {
            const int width = control->GetWidth() + ColumnGridLineWidth(col);
            const int before = GetColWidths(col);
            if (before != width) {
                SetColWidths(col, width);
                if (GetColWidths(col) != before) {
                    DoClampInView();
                    continue;
                }
            }
        }
        return;
    }
}

void TZuroRova::FocusEditControl() {
    if (control_->editor.editControl != nullptr) {
        control_->editor.editControl->SetFocus();
    }
}

void TZuroRova::ResolveEditControl() {
    TWinControl* control = control_->editor.editControl;
    if (control == nullptr) {
        return;
    }
    if (CellRect(GetCol(), GetRow()).IsEmpty()) {
        ShowWindow(control->GetHandle(), SW_HIDE);
        return;
    }
    PositionEditControl();
    const auto sticksOut = [&] {
        const int clientBottom = GetClientHeight() + GetTop() + control_->EditControlBorderOffset();
        return control->GetTop() + control->GetHeight() > clientBottom;
    };
    if (sticksOut()) {
        DoClampInView();
        // The scroll may have closed the editor; otherwise the control
        // follows the cell, whoever else heard of the scroll.
        if (control_->editor.editControl != control) {
            return;
        }
        PositionEditControl();
    }
    ShowWindow(control->GetHandle(), sticksOut() ? SW_HIDE : SW_SHOWNA);
}

// ---------------------------------------------------------------------------
// Opening and closing

bool TZuroRova::OpenEditControl(const WideString& text) {
    TWinControl* control = control_->editor.editControl;
    if (control == nullptr) {
        return false;
    }
    TWinControl* parent = GetParent();
    control->SetParent(parent);
    control->HandleNeeded();
    control->SetTabStop(false);
    if ((EditControlOptions & ecoUseEditColor) != 0) {
        control->SetColor(EditColor);
    }
    if ((EditControlOptions & ecoMakeFlat) != 0) {
        // The layer draws a 3-D look only on grids; other controls are flat.
        if (auto* grid = dynamic_cast<TCustomGrid*>(control)) {
            grid->SetCtl3D(false);
        }
        control->HandleNeeded();
    }
    if ((EditControlOptions & ecoUseCellFont) != 0) {
        control->SetFont(&CellFont(GetCol(), GetRow()));
    }
    if ((EditControlOptions & ecoUseEditFontColor) != 0) {
        control->GetFont()->SetColor(EditFontColor);
    }
    control->SetAlign(alNone);
    LoadEditControl(text);
    PositionEditControl();
    control->BringToFront();
    if (parent != nullptr) {
        // Shown and focused with its flag set, then the flag alone goes
        // back, so that the parent lays nothing out around it.
        parent->DisableAlign();
        control->SetVisible(true);
        FocusEditControl();
        parent->ControlState >> csAlignmentNeeded;
        parent->EnableAlign();
        control->SetVisibleFlag(false);
    } else {
        control->SetVisible(true);
        FocusEditControl();
    }
    control_->editor.savedWndProc = control->WindowProc;
    control->WindowProc = TWndMethod(this, &TZuroRova::EditControlWndProc);
    control->FreeNotification(this);
    control_->editor.open = true;
    return true;
}

void TZuroRova::EditControlRemoved(TComponent* component) {
    if (component != nullptr && component == control_->editor.editControl) {
        control_->editor.editControl = nullptr;
        control_->editor.savedWndProc = TWndMethod();
        control_->editor.open = false;
    }
}

bool TZuroRova::CloseEditControl() {
    TWinControl* control = control_->editor.editControl;
    if (control == nullptr) {
        return true;
    }
    const TWndMethod hook(this, &TZuroRova::EditControlWndProc);
    const int col = GetCol();
    const int row = GetRow();
    WideString text;
    if (!control_->editor.cancelling) {
        // The control validates its input on its own exit, without its
        // OnExit handler.
        control->WindowProc = control_->editor.savedWndProc;
        TNotifyEvent onExit = std::move(control->OnExit);
        control->OnExit = nullptr;
        try {
            control->Perform(CM_EXIT, 0, 0);
        } catch (const Exception& e) {
            control->OnExit = std::move(onExit);
            control->WindowProc = hook;
            control_->ReportEditControlError(e.Message);
            return false;
        } catch (...) {
            control->OnExit = std::move(onExit);
            control->WindowProc = hook;
            throw;
        }
        control->OnExit = std::move(onExit);
        text = control_->EditControlResultText();
        GetEditControlResult(col, row, control, text);
        if (text != control_->editor.startText) {
            bool allowExit = true;
            const WideString proposed = text;
            CellChanged(col, row, control_->editor.startText, text, allowExit);
            if (text != proposed) {
                LoadEditControl(text);
            }
            if (!allowExit) {
                control->WindowProc = hook;
                return false;
            }
        }
    }
    control_->editor.open = false;
    control_->editor.closing = true;
    bool hadFocus = control->Focused();
    if (dynamic_cast<TCustomComboBox*>(control) != nullptr && control->HandleAllocated()) {
        hadFocus = GetFocus() == control->GetHandle();
    }
    if (!control->GetVisible()) {
        control->SetVisibleFlag(true);
    }
    control->SetVisible(false);
    if (control_->editor.cancelling) {
        control->WindowProc = control_->editor.savedWndProc;
    }
    control_->editor.savedWndProc = TWndMethod();
    control_->editor.editControl = nullptr;
    control->RemoveFreeNotification(this);
    if (hadFocus && (CanFocus() || GetParentForm(this) == nullptr)) {
        DoSetFocus();
    }
    control_->editor.closing = false;
    if (control_->editor.cancelling) {
        TCustomGrid::SetRowHeights(row, control_->editor.savedRowHeight);
    } else {
        if (text != control_->editor.startText) {
            control_->StoreEdit(text, AnsiString());
        }
        CheckedResizeRow(row);
    }
    CellExit(col, row);
    return true;
}

// ---------------------------------------------------------------------------
// The hook

void TZuroRova::TControlPart::PostKeyToGrid(TMessage& message, WORD key, LPARAM keyData) {
    message.Result = 1;
    if (g.HandleAllocated()) {
        PostMessageA(g.GetHandle(), WM_KEYDOWN, key, keyData);
    }
}

void TZuroRova::EditControlWndProc(TMessage& m) {
    TWinControl* control = control_->editor.editControl;
    // A copy: what the control's own procedure does may close the editor.
    const TWndMethod pass = control_->editor.savedWndProc;
    if (control == nullptr || !pass) {
        return;
    }
    switch (m.Msg) {
    case WM_GETDLGCODE:
        pass(m);
        // The calendar's days are walked with the arrow keys.
        if (dynamic_cast<TMonthCalendar*>(control) != nullptr) {
            m.Result |= DLGC_WANTARROWS;
        }
        return;
    case WM_CHAR:
        if (m.WParam == VK_TAB) {
            return;
        }
        DoClampInView();
        if (control->HandleAllocated() && GetFocus() != control->GetHandle()) {
            ::SetFocus(control->GetHandle());
        }
        pass(m);
        return;
    case CM_CANCELMODE: {
        pass(m);
        TCustomForm* form = GetParentForm(this);
        if (form != nullptr && TCMCancelMode(m).Sender() == form) {
            DoCancelMode();
        }
        return;
    }
    case CM_FOCUSCHANGED:
        if (control->GetVisible()) {
            control->SetVisibleFlag(false);
        }
        return;
    case CM_ENTER:
        if (control_->editor.open) {
            Dispatch(m);
        } else {
            pass(m);
        }
        return;
    case CM_EXIT:
        if (control_->editor.cancelling) {
            m.Result = 1;
            return;
        }
        try {
            pass(m);
        } catch (const Exception& e) {
            control_->ReportEditControlError(e.Message);
            return;
        }
        Dispatch(m);
        return;
    case CM_CHILDKEY:
        control_->EditControlChildKey(m);
        return;
    case CM_DRAG: {
        // The grid hears of the drag at the same place, in its own client
        // coordinates; the sender's record gets its point back.
        TDragRec* rec = TCMDrag(m).DragRec();
        const TPoint pos = rec != nullptr ? rec->Pos : TPoint();
        if (rec != nullptr) {
            rec->Pos = ScreenToClient(control->ClientToScreen(pos));
        }
        Dispatch(m);
        if (rec != nullptr) {
            rec->Pos = pos;
        }
        return;
    }
    case CM_CHANGED:
        pass(m);
        SetEditText(GetCol(), GetRow(), ReadFEditControlText());
        return;
    case CM_MOUSEWHEEL:
        Dispatch(m);
        return;
    case CN_KEYDOWN:
        control_->EditControlKeyDown(m);
        return;
    default:
        pass(m);
        return;
    }
}

void TZuroRova::TControlPart::EditControlChildKey(TMessage& m) {
    TWinControl* control = editor.editControl;
    const TWndMethod pass = editor.savedWndProc;
    const WORD key = LOWORD(m.WParam);
    auto* child = reinterpret_cast<TWinControl*>(m.LParam);
    TCustomForm* form = GetParentForm(&g);
    const TShiftState shift = KeyboardStateToShiftState();
    if (key == VK_TAB) {
        if (shift.Contains(ssAlt) || shift.Contains(ssCtrl)) {
            pass(m);
            return;
        }
        if (child != control && form != nullptr) {
            // A composite control keeps the key while the next control of
            // the focus order is one of its own.
            control->SetVisibleFlag(true);
            TWinControl* next = form->FindNextControl(form->GetActiveControl(),
                                                      !shift.Contains(ssShift), true, false);
            if (next != nullptr && next->GetParent() == control) {
                pass(m);
                return;
            }
            control->SetVisibleFlag(false);
        }
        PostKeyToGrid(m, VK_TAB, 0);
        return;
    }
    if (key == VK_RETURN) {
        if ((g.Options & pgoEnterThrough) != 0) {
            PostKeyToGrid(m, VK_RETURN, 0);
        } else {
            pass(m);
        }
        return;
    }
    if (key == VK_ESCAPE) {
        PostKeyToGrid(m, VK_ESCAPE, 0);
        return;
    }
    if (IsArrow(key)) {
        TWinControl* active = form != nullptr ? form->GetActiveControl() : nullptr;
        if (dynamic_cast<TCustomComboBox*>(control) == nullptr && !shift.Contains(ssAlt) &&
            child != control && active != nullptr && active->GetParent() != nullptr) {
            control->SetVisibleFlag(true);
            const bool forward = key == VK_RIGHT || key == VK_DOWN;
            TWinControl* next = active->GetParent()->FindNextControl(active, forward, false, true);
            if (next != nullptr && next->GetParent() == control) {
                pass(m);
                return;
            }
            control->SetVisibleFlag(false);
            PostKeyToGrid(m, key, 0);
            return;
        }
        pass(m);
        return;
    }
    pass(m);
    g.DoClampInView();
}

void TZuroRova::TControlPart::EditControlKeyDown(TMessage& m) {
    TWinControl* control = editor.editControl;
    const TWndMethod pass = editor.savedWndProc;
    const WORD key = LOWORD(m.WParam);
    LRESULT mask = 0;
    switch (key) {
    case VK_RETURN:
    case VK_ESCAPE:
    case kVkCancel:
    case kVkExecute:
        mask = DLGC_WANTALLKEYS;
        break;
    case VK_TAB:
        mask = DLGC_WANTTAB;
        break;
    default:
        if (IsArrow(key)) {
            mask = DLGC_WANTARROWS;
        }
        break;
    }
    if (mask != 0 && control->Perform(CM_WANTSPECIALKEY, key, m.LParam) == 0 &&
        ((control->Perform(WM_GETDLGCODE, 0, 0) & mask) == 0 || key == VK_ESCAPE)) {
        PostKeyToGrid(m, key, m.LParam);
        return;
    }
    const TShiftState shift = KeyDataToShiftState(m.LParam);
    if (!shift.Contains(ssShift) && !shift.Contains(ssCtrl) && !shift.Contains(ssAlt)) {
        auto* edit = dynamic_cast<TCustomEdit*>(control);
        auto* combo = dynamic_cast<TCustomComboBox*>(control);
        bool toGrid = false;
        if (key == VK_UP || key == VK_DOWN) {
            toGrid = edit != nullptr && !IsMultiLineEdit(edit);
        } else if (key == VK_LEFT || key == VK_RIGHT) {
            if (combo != nullptr && combo->GetStyle() == csDropDownList) {
                toGrid = true;
            } else if (edit != nullptr) {
                const int length = edit->GetText().Length();
                const int start = edit->GetSelStart();
                const int selected = edit->GetSelLength();
                toGrid = key == VK_RIGHT ? start == length || selected == length
                                         : start == 0 && (selected == 0 || selected == length);
            }
        }
        if (toGrid) {
            PostKeyToGrid(m, key, m.LParam);
            return;
        }
    }
    pass(m);
}
