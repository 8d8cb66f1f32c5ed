// Editing a cell in place: when an editor opens and with what text, how the
// in-place editor is opened, placed, kept over its cell and closed, how the
// typed text becomes the cell's value or formula, how a close is refused or
// cancelled, which characters open the editor, the editor's properties and
// popup menu, and the events of an edit.
//
// Texts use CR LF line breaks on both sides (the cell's value and the
// editor's text), so that an unchanged multi-line cell closes without
// storing; in RTF mode the starting rich text is the editor's own writing of
// what it loaded, so that an unchanged rich-text cell keeps its formatting.

#include "ZuroRova.h"
#include "ZuroRovaClipboard.h"
#include "ZuroRovaControl_p.h"
#include "ZuroRovaInplaceEdit.h"
#include "ZuroRova_p.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Menus.h"

#include <utility>

using zurorova_detail::Guarded;

// ---------------------------------------------------------------------------
// The editor and its popup menu

void TZuroRova::TControlPart::CreateEditor() {
    inplaceEdit = new TZuroRovaInplaceEdit(&g);
    editorMenu = new TPopupMenu(&g);
    inplaceEdit->SetPopupMenu(editorMenu);
    static const char* const kItems[] = {"Undo",  "-",      "Cu&t", "Copy",
                                         "Paste", "Delete", "-",    "Select All"};
    for (const char* caption : kItems) {
        auto* item = new TMenuItem(editorMenu);
        item->SetCaption(caption);
        if (!item->IsLine()) {
            item->OnClick = [this](TPersistent* sender) { g.EditorPopupHandler(sender); };
        }
        editorMenu->GetItems()->Add(item);
    }
    editorMenu->GetItems()->Items(4)->SetEnabled((g.EditorOptions & eoAllowPaste) != 0);
}

void TZuroRova::EditorPopupHandler(TPersistent* sender) {
    auto* item = dynamic_cast<TMenuItem*>(sender);
    if (item == nullptr || control_->inplaceEdit == nullptr ||
        !control_->inplaceEdit->HandleAllocated()) {
        return;
    }
    switch (item->GetMenuIndex()) {
    case 0:
        control_->inplaceEdit->Undo();
        break;
    case 2:
        control_->inplaceEdit->CutToClipboard();
        break;
    case 3:
        control_->inplaceEdit->CopyToClipboard();
        break;
    case 4:
        control_->inplaceEdit->PasteFromClipboard();
        break;
    case 5:
        control_->inplaceEdit->SetSelText(WideString());
        break;
    case 7:
        control_->inplaceEdit->SelectAll();
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// Editor mode

void TZuroRova::TControlPart::DoSetEditorMode(bool value) {
    if (value == editor.open) {
        return;
    }
    if (value) {
        OpenEditor();
    } else if (editor.editControl != nullptr) {
        g.CloseEditControl();
    } else {
        CloseInplaceEditor();
    }
}

bool TZuroRova::TControlPart::DoCloseEditor() {
    if (editor.open) {
        DoSetEditorMode(false);
    }
    return !editor.open;
}

void TZuroRova::TControlPart::DoCheckAlwaysShowEditor() {
    if ((g.Options & pgoAlwaysShowEditor) != 0 && !g.IsLoading() && !g.IsDesigning() &&
        !editor.open && g.GetVisible() && g.GetUpdateLockCount() == 0 && g.GetRow() >= 0 &&
        g.Focused()) {
        DoSetEditorMode(true);
    }
}

void TZuroRova::ResolveCurrentEditor() {
    if (!control_->editor.open) {
        return;
    }
    if (control_->editor.editControl != nullptr) {
        ResolveEditControl();
    } else {
        control_->ResolveInplaceEditor();
    }
}

bool TZuroRova::TControlPart::IsActiveControl() {
    if (TCustomForm* form = GetParentForm(&g)) {
        return form->GetActiveControl() == &g;
    }
    if (!g.HandleAllocated()) {
        return false;
    }
    for (HWND h = ::GetFocus(); h != nullptr; h = ::GetParent(h)) {
        if (h == g.GetWindowHandle()) {
            return true;
        }
    }
    return false;
}

HWND TZuroRova::TControlPart::EditorWindow() {
    if (editor.editControl != nullptr) {
        return editor.editControl->GetHandle();
    }
    return inplaceEdit != nullptr ? inplaceEdit->GetHandle() : nullptr;
}

// ---------------------------------------------------------------------------
// Opening

void TZuroRova::TControlPart::OpenEditor() {
    if ((g.Options & pgoEditing) == 0 || (g.Options & pgoRowSelect) != 0 || g.IsDesigning() ||
        inplaceEdit == nullptr) {
        return;
    }
    if ((g.Options & pgoAlwaysShowEditor) == 0 && !IsActiveControl()) {
        return;
    }
    if (g.GetRow() < 0 || g.GetCol() < 0 || g.GetGridState() != gsNormal) {
        return;
    }
    TZuroRovaCell* cell = g.GetCells(g.GetCol(), g.GetRow());
    if (cell->GetReadOnly() || cell->GetCheckBox() || cell->GetButton()) {
        return;
    }
    const WideString formula = cell->GetFormula();
    WideString start;
    if (!formula.IsEmpty()) {
        start = WideString(u"=") + formula;
    } else if (cell->Value.VType() == varBoolean || g.RTFMode) {
        start = cell->GetPlainText();
    } else {
        // The value as text, not as the cell shows it formatted.
        try {
            start = VarDefaultText(cell->Value);
        } catch (const Exception&) {
            start = WideString();
        }
    }
    editor.startText = start;
    editor.startRTF = g.RTFMode && formula.IsEmpty() ? cell->GetEditRTF() : AnsiString();
    editor.savedRowHeight = g.TCustomGrid::GetRowHeights(g.GetRow());
    WideString text = start;
    AnsiString rtf = editor.startRTF;
    if (editor.startEmpty) {
        text = WideString();
        rtf = AnsiString();
        editor.startEmpty = false;
    }
    const WideString offered = text;
    g.GetEditText(g.GetCol(), g.GetRow(), text);
    if (!(text == offered)) {
        rtf = AnsiString();
    }
    TWinControl* control = nullptr;
    g.GetEditControl(g.GetCol(), g.GetRow(), control);
    editor.editControl = control;
    g.DoClampInView();
    if (editor.editControl != nullptr && g.OpenEditControl(text)) {
        return;
    }
    editor.editControl = nullptr;
    OpenInplaceEditor(cell, text, rtf);
}

void TZuroRova::TControlPart::OpenInplaceEditor(TZuroRovaCell* cell, const WideString& text,
                                                const AnsiString& rtf) {
    TZuroRovaInplaceEdit* edit = inplaceEdit;
    editor.selText = WideString();
    edit->HandleNeeded();
    // The scroll bars first: changing them makes the window anew.
    edit->SetScrollBars(inplaceScrollBar ? ssVertical : ssNone);
    edit->SetWordWrap(cell->GetWordWrap());
    edit->SetColor(g.EditColor);
    TFont* font = edit->GetFont();
    const TFont& cellFont = cell->CalcFont();
    if (font->GetName() != cellFont.GetName() || font->GetHeight() != cellFont.GetHeight() ||
        !(font->GetStyle() == cellFont.GetStyle()) || font->GetCharset() != cellFont.GetCharset() ||
        font->GetPitch() != cellFont.GetPitch()) {
        font->Assign(&cellFont);
    }
    if (font->GetCharset() != DEFAULT_CHARSET) {
        // Set to the default and back, so that the font takes effect again.
        const uint8_t charset = font->GetCharset();
        font->SetCharset(DEFAULT_CHARSET);
        font->SetCharset(charset);
    }
    font->SetColor(g.EditFontColor);
    edit->GetDefAttributes()->Assign(font);
    const bool withRTF = !rtf.IsEmpty();
    edit->SetMaxLength(0);
    if (!withRTF) {
        edit->SetMaxLength(cell->GetMaxLength());
    }
    PositionInplaceEditor();
    if (withRTF) {
        edit->SetRTF(rtf);
        edit->SetMaxLength(cell->GetMaxLength());
        // What the editor reads and writes of what it loaded: an unchanged
        // close compares equal to it.
        if (rtf == editor.startRTF) {
            editor.startRTF = edit->GetRTF();
            editor.startText = edit->GetText();
        }
    } else {
        edit->SetText(text);
    }
    FocusInplaceEditor();
    if (cell->GetMerged()) {
        edit->Invalidate();
    }
    editor.open = true;
    if (!withRTF) {
        SendMessageA(edit->GetHandle(), EM_REQUESTRESIZE, 0, 0);
    }
    const int length = edit->CaretLength();
    if ((g.EditorOptions & eoCursorAtEnd) != 0) {
        edit->SetSelStart(length);
    } else if ((g.EditorOptions & eoSelectAll) != 0) {
        edit->SetSelStart(0);
        edit->SetSelLength(length);
    } else {
        edit->SetSelLength(0);
    }
}

// ---------------------------------------------------------------------------
// Placing

TRect TZuroRova::CellRect(int col, int row) {
    int firstCol = col;
    int lastCol = col;
    int firstRow = row;
    int lastRow = row;
    if (const TZuroRovaCell* cell = ReadCell(col, row)) {
        const int startCol = cell->GetStartCol();
        const int startRow = cell->GetStartRow();
        if (startCol >= 0 && startRow >= 0) {
            firstCol = startCol;
            lastCol = cell->GetEndCol();
            firstRow = startRow;
            lastRow = cell->GetEndRow();
        }
    }
    TRect r = BoxRect(firstCol, firstRow, lastCol, lastRow);
    if (r.IsEmpty()) {
        return TRect();
    }
    const int fixedCols = GetFixedCols();
    // A span starting in the scrolled area that lies partly under the fixed
    // band has no place to edit in.
    if ((firstRow >= fixedRows_ && fixedRows_ > 0 && r.Top == 0) ||
        (firstCol >= fixedCols && fixedCols > 0 && r.Left == 0)) {
        return TRect();
    }
    const bool fixedPosition = lastRow < fixedRows_ || lastCol < fixedCols;
    const TRect last = BoxRect(lastCol, lastRow, lastCol, lastRow);
    const uint32_t horz = fixedPosition ? pgoFixedHorzLine : pgoHorzLine;
    const uint32_t vert = fixedPosition ? pgoFixedVertLine : pgoVertLine;
    if ((Options & horz) != 0 && last.Height() == TCustomGrid::GetRowHeights(lastRow)) {
        r.Bottom -= RowGridLineWidth(lastRow);
    }
    if ((Options & vert) != 0 && last.Width() == TCustomGrid::GetColWidths(lastCol)) {
        r.Right -= ColumnGridLineWidth(lastCol);
    }
    return r;
}

void TZuroRova::TControlPart::PositionInplaceEditor() {
    TRect r = g.CellRect(g.GetCol(), g.GetRow());
    if ((g.EditorOptions & eoPreserveInnerBorders) != 0 && g.GetRow() >= 0 && g.GetCol() >= 0) {
        if (const TZuroRovaCellInnerBorder* inner =
                g.GetCells(g.GetCol(), g.GetRow())->ReadFInnerBorder()) {
            r.Left += inner->GetWidthLeft();
            r.Top += inner->GetWidthTop();
            r.Right -= inner->GetWidthRight();
            r.Bottom -= inner->GetWidthBottom();
        }
    }
    SetWindowPos(inplaceEdit->GetHandle(), HWND_TOP, r.Left, r.Top, std::max(r.Width(), 0),
                 std::max(r.Height(), 0), SWP_SHOWWINDOW | SWP_NOREDRAW);
}

void TZuroRova::TControlPart::FocusInplaceEditor() {
    ::SetFocus(inplaceEdit->GetHandle());
}

void TZuroRova::TControlPart::ResolveInplaceEditor() {
    TZuroRovaInplaceEdit* edit = inplaceEdit;
    const TRect cell = g.CellRect(g.GetCol(), g.GetRow());
    if (cell.IsEmpty()) {
        ShowWindow(edit->GetHandle(), SW_HIDE);
        return;
    }
    const int before = edit->GetHeight();
    PositionInplaceEditor();
    FocusInplaceEditor();
    if (const TZuroRovaCell* c = g.ReadCell(g.GetCol(), g.GetRow()); c && c->GetMerged()) {
        edit->Invalidate();
    }
    const int after = edit->GetHeight();
    if (after > before) {
        SendMessageA(edit->GetHandle(), EM_SCROLL, SB_LINEUP, 0);
    } else if (after < before) {
        TGridDrawInfo info;
        g.CalcDrawInfo(info);
        if (info.Vert.GridBoundary < info.Vert.GridExtent && g.HandleAllocated()) {
            const RECT strip{cell.Left, info.Vert.GridBoundary, cell.Right, info.Vert.GridExtent};
            InvalidateRect(g.GetHandle(), &strip, FALSE);
        }
    }
}

// ---------------------------------------------------------------------------
// Closing and storing

bool TZuroRova::TControlPart::CloseInplaceEditor() {
    TZuroRovaInplaceEdit* edit = inplaceEdit;
    const int col = g.GetCol();
    const int row = g.GetRow();
    WideString text = edit->GetText();
    AnsiString rtf = g.RTFMode ? edit->GetRTF() : AnsiString();
    const bool changed = !(text == editor.startText) || !(rtf == editor.startRTF);
    if (!editor.cancelling && changed) {
        bool allowExit = true;
        WideString newText = text;
        g.CellChanged(col, row, editor.startText, newText, allowExit);
        if (!(newText == text)) {
            // The handler's text shows; it is no edit of the user's.
            auto setEditText = std::exchange(g.OnSetEditText, nullptr);
            edit->SetText(newText);
            g.OnSetEditText = std::move(setEditText);
            text = newText;
            if (g.RTFMode) {
                rtf = edit->GetRTF();
            }
        }
        if (!allowExit) {
            return false;
        }
    }
    editor.open = false;
    if (g.HandleAllocated() && ::GetFocus() == edit->GetWindowHandle()) {
        ::SetFocus(g.GetHandle());
    }
    ShowWindow(edit->GetHandle(), SW_HIDE);
    if (editor.cancelling) {
        // Through the base: the height comes back without RowHeightChanged.
        if (row >= 0 && row < g.GetRowCount()) {
            g.TCustomGrid::SetRowHeights(row, editor.savedRowHeight);
        }
    } else {
        if (changed) {
            StoreEdit(text, rtf);
        }
        g.CheckedResizeRow(row);
    }
    g.InvalidateGridCell(col, row);
    g.CellExit(col, row);
    return true;
}

void TZuroRova::TControlPart::StoreEdit(const WideString& text, const AnsiString& rtf) {
    const int col = g.GetCol();
    const int row = g.GetRow();
    TZuroRovaCell* cell = g.GetCells(col, row);
    const WideString trimmed = TrimWide(text);
    if (!trimmed.IsEmpty() && trimmed[1] == u'=') {
        g.AssignCellFormulaFromEditor(cell, trimmed.SubString(2, trimmed.Length() - 1));
        return;
    }
    cell->WriteFFormula(WideString());
    Variant value;
    if (g.RTFMode && !editor.startRTF.IsEmpty()) {
        value = Variant(rtf);
    } else if (!(cell->GetFormat() == WideString(u"@"))) {
        StrToCellValue(value, text, cell->Value.VType(), true);
    } else {
        value = Variant(text);
    }
    g.CellChangedEx(col, row, cell->Value, value);
    g.AssignCellValue(cell, value, true);
}

// ---------------------------------------------------------------------------
// Typed characters and the grid's messages

void TZuroRova::WMChar(TMessage& message) {
    const auto unit = static_cast<char16_t>(message.WParam);
    const bool printable = (unit >= 32 && unit <= 126) || unit >= 128;
    if (GetRow() >= 0 && GetCol() >= 0 && (Options & pgoEditing) != 0 && printable &&
        (EditorOptions & eoShowOnChar) != 0 && !EditorMode()) {
        const TZuroRovaCell* cell = GetCells(GetCol(), GetRow());
        if (!cell->GetReadOnly() && !cell->GetCheckBox() && !cell->GetButton()) {
            control_->ShowEditorChar(unit);
            return;
        }
    }
    if (!EditorMode()) {
        TCustomGrid::WMChar(message);
        return;
    }
    if (HWND editor = control_->EditorWindow()) {
        PostMessageA(editor, WM_CHAR, message.WParam, message.LParam);
    }
}

void TZuroRova::TControlPart::ShowEditorChar(char16_t ch) {
    editor.startEmpty = (g.EditorOptions & eoClearOnChar) != 0;
    g.SetEditorMode(true);
    // A refused opening leaves no empty start for a later one.
    editor.startEmpty = false;
    if (!g.EditorMode()) {
        return;
    }
    if (HWND editor = EditorWindow()) {
        PostMessageA(editor, WM_CHAR, ch, 1);
    }
}

void TZuroRova::WMCommand(TMessage& message) {
    // The in-place editor's changes become SetEditText; no command goes on.
    if (control_->editor.open && control_->editor.editControl == nullptr &&
        control_->inplaceEdit != nullptr && control_->inplaceEdit->HandleAllocated() &&
        HIWORD(message.WParam) == EN_CHANGE &&
        reinterpret_cast<HWND>(message.LParam) == control_->inplaceEdit->GetWindowHandle()) {
        SetEditText(GetCol(), GetRow(), control_->inplaceEdit->GetText());
    }
}

void TZuroRova::WMGetDlgCode(TMessage& message) {
    LRESULT code = DLGC_WANTARROWS;
    if ((Options & pgoRowSelect) == 0) {
        if ((Options & pgoTabs) != 0) {
            code |= DLGC_WANTTAB;
        }
        if ((Options & pgoEditing) != 0) {
            code |= DLGC_WANTCHARS;
        }
    }
    message.Result = code;
}

void TZuroRova::DoEnter() {
    if (control_->editor.closing || control_->editor.exiting) {
        return;
    }
    control_->editor.enteredByMouse = GetKeyState(VK_LBUTTON) < 0;
    TCustomGrid::DoEnter();
}

namespace {

// Whether the current cell's frame follows the focus.
bool FocusFrameShows(uint32_t options) {
    return (options & pgoDrawFocusRectangle) != 0 || (options & pgoDrawFocusSelected) == 0;
}

} // namespace

void TZuroRova::WMSetFocus(TMessage& message) {
    TCustomGrid::WMSetFocus(message);
    if (IsDesigning()) {
        return;
    }
    const auto lost = reinterpret_cast<HWND>(message.WParam);
    const bool fromEditor = control_->inplaceEdit != nullptr &&
                            control_->inplaceEdit->HandleAllocated() &&
                            lost == control_->inplaceEdit->GetWindowHandle();
    if (fromEditor || control_->editor.closing) {
        return;
    }
    if (HideSelection) {
        Invalidate();
    } else if (FocusFrameShows(Options) && GetRow() >= 0) {
        // A merged current cell draws its frame over its whole span.
        if (const TZuroRovaCell* cell = ReadCell(GetCol(), GetRow()); cell && cell->GetMerged()) {
            InvalidateGridCell(GetCol(), GetRow());
        }
    }
    if (GetKeyState(VK_LBUTTON) >= 0) {
        CheckAlwaysShowEditor();
    }
}

void TZuroRova::WMKillFocus(TMessage& message) {
    if (ComponentState.Contains(csDestroying)) {
        return;
    }
    TCustomGrid::WMKillFocus(message);
    if (IsDesigning()) {
        return;
    }
    if (HideSelection) {
        if (!Focused()) {
            Invalidate();
        }
    } else if (!Focused() && FocusFrameShows(Options) && GetRow() >= 0) {
        if (const TZuroRovaCell* cell = ReadCell(GetCol(), GetRow()); cell && cell->GetMerged()) {
            InvalidateGridCell(GetCol(), GetRow());
        }
    }
}

// ---------------------------------------------------------------------------
// Properties

void TZuroRova::SetEditColor(TColor value) {
    if (value == EditColor) {
        return;
    }
    EditColor = value;
    if (!control_->editor.open) {
        return;
    }
    if (control_->editor.editControl == nullptr) {
        control_->inplaceEdit->SetColor(value);
        if (HandleAllocated()) {
            const TRect r = control_->inplaceEdit->GetBoundsRect();
            const RECT under{r.Left, r.Top, r.Right, r.Bottom};
            InvalidateRect(GetHandle(), &under, FALSE);
        }
    } else if ((EditControlOptions & 0x04) != 0) { // ecoUseEditColor
        control_->editor.editControl->SetColor(value);
    }
}

void TZuroRova::SetEditFontColor(TColor value) {
    if (value == EditFontColor) {
        return;
    }
    EditFontColor = value;
    if (!control_->editor.open) {
        return;
    }
    if (control_->editor.editControl != nullptr) {
        control_->editor.editControl->GetFont()->SetColor(value);
        return;
    }
    control_->inplaceEdit->GetFont()->SetColor(value);
    control_->inplaceEdit->GetDefAttributes()->SetColor(value);
}

TZuroRovaInplaceEdit* TZuroRova::GetInplaceEditor() const {
    return control_->inplaceEdit;
}

TPopupMenu* TZuroRova::GetEditorPopupMenu() const {
    return control_->editorMenu;
}

bool TZuroRova::GetInplaceScrollBar() const {
    return control_->inplaceScrollBar;
}

void TZuroRova::SetInplaceScrollBar(bool value) {
    if (value == control_->inplaceScrollBar) {
        return;
    }
    control_->inplaceScrollBar = value;
    if (control_->editor.open && control_->editor.editControl == nullptr) {
        control_->inplaceEdit->SetScrollBars(value ? ssVertical : ssNone);
        control_->ResolveInplaceEditor();
    }
}

bool TZuroRova::SetEditorSelection(int selStart, int selLength) {
    if (!control_->editor.open || control_->editor.editControl != nullptr) {
        return false;
    }
    control_->inplaceEdit->SetSelStart(selStart);
    control_->inplaceEdit->SetSelLength(selLength);
    return true;
}

bool TZuroRova::GetEditorSelection(int& selStart, int& selLength, WideString& selText) {
    if (!control_->editor.open || control_->editor.editControl != nullptr) {
        return false;
    }
    selStart = control_->inplaceEdit->GetSelStart();
    selLength = control_->inplaceEdit->GetSelLength();
    selText = control_->inplaceEdit->GetSelText();
    return true;
}

// ---------------------------------------------------------------------------
// Dispatchers

void TZuroRova::CellChanged(int col, int row, const WideString& oldText, WideString& newText,
                            bool& allowExit) {
    if (OnCellChanged) {
        Guarded([&] { OnCellChanged(this, col, row, oldText, newText, allowExit); });
    }
}

void TZuroRova::CellChangedEx(int col, int row, const Variant& oldValue, Variant& newValue) {
    if (OnCellChangedEx) {
        Guarded([&] { OnCellChangedEx(this, col, row, oldValue, newValue); });
    }
}

void TZuroRova::CellExit(int col, int row) {
    if (OnCellExit) {
        Guarded([&] { OnCellExit(this, col, row); });
    }
}

void TZuroRova::GetEditText(int col, int row, WideString& value) {
    if (OnGetEditText) {
        Guarded([&] { OnGetEditText(this, col, row, value); });
    }
}

void TZuroRova::GetEditControl(int col, int row, TWinControl*& control) {
    if (OnGetEditControl) {
        Guarded([&] { OnGetEditControl(this, col, row, control); });
    }
}

void TZuroRova::SetEditText(int col, int row, const WideString& value) {
    if (OnSetEditText) {
        Guarded([&] { OnSetEditText(this, col, row, value); });
    }
}
