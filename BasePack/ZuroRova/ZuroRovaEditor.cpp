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
#include "ZuroRovaInplaceEdit.h"
#include "ZuroRova_p.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Menus.h"

#include <utility>

using zurorova_detail::Guarded;

// ---------------------------------------------------------------------------
// The editor and its popup menu

void TZuroRova::CreateEditor() {
    inplaceEdit_ = new TZuroRovaInplaceEdit(this);
    editorMenu_ = new TPopupMenu(this);
    inplaceEdit_->SetPopupMenu(editorMenu_);
    static const char* const kItems[] = {"Undo",  "-",      "Cu&t", "Copy",
                                         "Paste", "Delete", "-",    "Select All"};
    for (const char* caption : kItems) {
        auto* item = new TMenuItem(editorMenu_);
        item->SetCaption(caption);
        if (!item->IsLine()) {
            item->OnClick = [this](TPersistent* sender) { EditorPopupHandler(sender); };
        }
        editorMenu_->GetItems()->Add(item);
    }
    editorMenu_->GetItems()->Items(4)->SetEnabled((EditorOptions & eoAllowPaste) != 0);
}

void TZuroRova::EditorPopupHandler(TPersistent* sender) {
    auto* item = dynamic_cast<TMenuItem*>(sender);
    if (item == nullptr || inplaceEdit_ == nullptr || !inplaceEdit_->HandleAllocated()) {
        return;
    }
    switch (item->GetMenuIndex()) {
    case 0:
        SendMessageA(inplaceEdit_->GetHandle(), EM_UNDO, 0, 0);
        break;
    case 2:
        inplaceEdit_->CutToClipboard();
        break;
    case 3:
        inplaceEdit_->CopyToClipboard();
        break;
    case 4:
        inplaceEdit_->PasteFromClipboard();
        break;
    case 5:
        inplaceEdit_->SetSelText(WideString());
        break;
    case 7:
        inplaceEdit_->SelectAll();
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// Editor mode

void TZuroRova::DoSetEditorMode(bool value) {
    if (value == editor_.open) {
        return;
    }
    if (value) {
        OpenEditor();
    } else if (editor_.editControl != nullptr) {
        CloseEditControl();
    } else {
        CloseInplaceEditor();
    }
}

bool TZuroRova::DoCloseEditor() {
    if (editor_.open) {
        DoSetEditorMode(false);
    }
    return !editor_.open;
}

void TZuroRova::DoCheckAlwaysShowEditor() {
    if ((Options & pgoAlwaysShowEditor) != 0 && !IsLoading() && !IsDesigning() && !editor_.open &&
        GetVisible() && GetUpdateLockCount() == 0 && GetRow() >= 0 && Focused()) {
        DoSetEditorMode(true);
    }
}

void TZuroRova::ResolveCurrentEditor() {
    if (!editor_.open) {
        return;
    }
    if (editor_.editControl != nullptr) {
        ResolveEditControl();
    } else {
        ResolveInplaceEditor();
    }
}

bool TZuroRova::IsActiveControl() {
    if (TCustomForm* form = GetParentForm(this)) {
        return form->GetActiveControl() == this;
    }
    if (!HandleAllocated()) {
        return false;
    }
    for (HWND h = ::GetFocus(); h != nullptr; h = ::GetParent(h)) {
        if (h == GetWindowHandle()) {
            return true;
        }
    }
    return false;
}

HWND TZuroRova::EditorWindow() {
    if (editor_.editControl != nullptr) {
        return editor_.editControl->GetHandle();
    }
    return inplaceEdit_ != nullptr ? inplaceEdit_->GetHandle() : nullptr;
}

// ---------------------------------------------------------------------------
// Opening

void TZuroRova::OpenEditor() {
    if ((Options & pgoEditing) == 0 || (Options & pgoRowSelect) != 0 || IsDesigning() ||
        inplaceEdit_ == nullptr) {
        return;
    }
    if ((Options & pgoAlwaysShowEditor) == 0 && !IsActiveControl()) {
        return;
    }
    if (GetRow() < 0 || GetCol() < 0 || GetGridState() != gsNormal) {
        return;
    }
    TZuroRovaCell* cell = GetCells(GetCol(), GetRow());
    if (cell->GetReadOnly() || cell->GetCheckBox() || cell->GetButton()) {
        return;
    }
    const WideString formula = cell->GetFormula();
    WideString start;
    if (!formula.IsEmpty()) {
        start = WideString(u"=") + formula;
    } else if (cell->Value.VType() == varBoolean || RTFMode) {
        start = cell->GetPlainText();
    } else {
        // The value as text, not as the cell shows it formatted.
        try {
            start = VarDefaultText(cell->Value);
        } catch (const Exception&) {
            start = WideString();
        }
    }
    editor_.startText = start;
    editor_.startRTF = RTFMode && formula.IsEmpty() ? cell->GetEditRTF() : AnsiString();
    editor_.savedRowHeight = TCustomGrid::GetRowHeights(GetRow());
    WideString text = start;
    AnsiString rtf = editor_.startRTF;
    if (editor_.startEmpty) {
        text = WideString();
        rtf = AnsiString();
        editor_.startEmpty = false;
    }
    const WideString offered = text;
    GetEditText(GetCol(), GetRow(), text);
    if (!(text == offered)) {
        rtf = AnsiString();
    }
    TWinControl* control = nullptr;
    GetEditControl(GetCol(), GetRow(), control);
    editor_.editControl = control;
    DoClampInView();
    if (editor_.editControl != nullptr && OpenEditControl(text)) {
        return;
    }
    editor_.editControl = nullptr;
    OpenInplaceEditor(cell, text, rtf);
}

void TZuroRova::OpenInplaceEditor(TZuroRovaCell* cell, const WideString& text,
                                  const AnsiString& rtf) {
    TZuroRovaInplaceEdit* edit = inplaceEdit_;
    editor_.selText = WideString();
    edit->HandleNeeded();
    // The scroll bars first: changing them makes the window anew.
    edit->SetScrollBars(inplaceScrollBar_ ? ssVertical : ssNone);
    edit->SetWordWrap(cell->GetWordWrap());
    edit->SetColor(EditColor);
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
    font->SetColor(EditFontColor);
    edit->GetDefAttributes()->Assign(font);
    const bool withRTF = !rtf.IsEmpty();
    SendMessageA(edit->GetHandle(), EM_EXLIMITTEXT, 0, 0);
    if (!withRTF) {
        SendMessageA(edit->GetHandle(), EM_EXLIMITTEXT, 0, cell->GetMaxLength());
    }
    PositionInplaceEditor();
    if (withRTF) {
        edit->SetRTF(rtf);
        SendMessageA(edit->GetHandle(), EM_EXLIMITTEXT, 0, cell->GetMaxLength());
        // What the editor reads and writes of what it loaded: an unchanged
        // close compares equal to it.
        if (rtf == editor_.startRTF) {
            editor_.startRTF = edit->GetRTF();
            editor_.startText = edit->GetText();
        }
    } else {
        edit->SetText(text);
    }
    FocusInplaceEditor();
    if (cell->GetMerged()) {
        edit->Invalidate();
    }
    editor_.open = true;
    if (!withRTF) {
        SendMessageA(edit->GetHandle(), EM_REQUESTRESIZE, 0, 0);
    }
    const int length = edit->CaretLength();
    if ((EditorOptions & eoCursorAtEnd) != 0) {
        edit->SetSelStart(length);
    } else if ((EditorOptions & eoSelectAll) != 0) {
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

void TZuroRova::PositionInplaceEditor() {
    TRect r = CellRect(GetCol(), GetRow());
    if ((EditorOptions & eoPreserveInnerBorders) != 0 && GetRow() >= 0 && GetCol() >= 0) {
        if (const TZuroRovaCellInnerBorder* inner =
                GetCells(GetCol(), GetRow())->ReadFInnerBorder()) {
            r.Left += inner->GetWidthLeft();
            r.Top += inner->GetWidthTop();
            r.Right -= inner->GetWidthRight();
            r.Bottom -= inner->GetWidthBottom();
        }
    }
    SetWindowPos(inplaceEdit_->GetHandle(), HWND_TOP, r.Left, r.Top, std::max(r.Width(), 0),
                 std::max(r.Height(), 0), SWP_SHOWWINDOW | SWP_NOREDRAW);
}

void TZuroRova::FocusInplaceEditor() {
    ::SetFocus(inplaceEdit_->GetHandle());
}

void TZuroRova::ResolveInplaceEditor() {
    TZuroRovaInplaceEdit* edit = inplaceEdit_;
    const TRect cell = CellRect(GetCol(), GetRow());
    if (cell.IsEmpty()) {
        ShowWindow(edit->GetHandle(), SW_HIDE);
        return;
    }
    const int before = edit->GetHeight();
    PositionInplaceEditor();
    FocusInplaceEditor();
    if (const TZuroRovaCell* c = ReadCell(GetCol(), GetRow()); c && c->GetMerged()) {
        edit->Invalidate();
    }
    const int after = edit->GetHeight();
    if (after > before) {
        SendMessageA(edit->GetHandle(), EM_SCROLL, SB_LINEUP, 0);
    } else if (after < before) {
        TGridDrawInfo info;
        CalcDrawInfo(info);
        if (info.Vert.GridBoundary < info.Vert.GridExtent && HandleAllocated()) {
            const RECT strip{cell.Left, info.Vert.GridBoundary, cell.Right, info.Vert.GridExtent};
            InvalidateRect(GetHandle(), &strip, FALSE);
        }
    }
}

// ---------------------------------------------------------------------------
// Closing and storing

bool TZuroRova::CloseInplaceEditor() {
    TZuroRovaInplaceEdit* edit = inplaceEdit_;
    const int col = GetCol();
    const int row = GetRow();
    WideString text = edit->GetText();
    AnsiString rtf = RTFMode ? edit->GetRTF() : AnsiString();
    const bool changed = !(text == editor_.startText) || !(rtf == editor_.startRTF);
    if (!editor_.cancelling && changed) {
        bool allowExit = true;
        WideString newText = text;
        CellChanged(col, row, editor_.startText, newText, allowExit);
        if (!(newText == text)) {
            // The handler's text shows; it is no edit of the user's.
            auto setEditText = std::exchange(OnSetEditText, nullptr);
            edit->SetText(newText);
            OnSetEditText = std::move(setEditText);
            text = newText;
            if (RTFMode) {
                rtf = edit->GetRTF();
            }
        }
        if (!allowExit) {
            return false;
        }
    }
    editor_.open = false;
    if (HandleAllocated() && ::GetFocus() == edit->GetWindowHandle()) {
        ::SetFocus(GetHandle());
    }
    ShowWindow(edit->GetHandle(), SW_HIDE);
    if (editor_.cancelling) {
        // Through the base: the height comes back without RowHeightChanged.
        if (row >= 0 && row < GetRowCount()) {
            TCustomGrid::SetRowHeights(row, editor_.savedRowHeight);
        }
    } else {
        if (changed) {
            StoreEdit(text, rtf);
        }
        CheckedResizeRow(row);
    }
    InvalidateGridCell(col, row);
    CellExit(col, row);
    return true;
}

void TZuroRova::StoreEdit(const WideString& text, const AnsiString& rtf) {
    const int col = GetCol();
    const int row = GetRow();
    TZuroRovaCell* cell = GetCells(col, row);
    const WideString trimmed = TrimWide(text);
    if (!trimmed.IsEmpty() && trimmed[1] == u'=') {
        AssignCellFormulaFromEditor(cell, trimmed.SubString(2, trimmed.Length() - 1));
        return;
    }
    cell->WriteFFormula(WideString());
    Variant value;
    if (RTFMode && !editor_.startRTF.IsEmpty()) {
        value = Variant(rtf);
    } else if (!(cell->GetFormat() == WideString(u"@"))) {
        StrToCellValue(value, text, cell->Value.VType(), true);
    } else {
        value = Variant(text);
    }
    CellChangedEx(col, row, cell->Value, value);
    AssignCellValue(cell, value, true);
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
            ShowEditorChar(unit);
            return;
        }
    }
    if (!EditorMode()) {
        TCustomGrid::WMChar(message);
        return;
    }
    if (HWND editor = EditorWindow()) {
        PostMessageA(editor, WM_CHAR, message.WParam, message.LParam);
    }
}

void TZuroRova::ShowEditorChar(char16_t ch) {
    editor_.startEmpty = (EditorOptions & eoClearOnChar) != 0;
    SetEditorMode(true);
    // A refused opening leaves no empty start for a later one.
    editor_.startEmpty = false;
    if (!EditorMode()) {
        return;
    }
    if (HWND editor = EditorWindow()) {
        PostMessageA(editor, WM_CHAR, ch, 1);
    }
}

void TZuroRova::WMCommand(TMessage& message) {
    // The in-place editor's changes become SetEditText; no command goes on.
    if (editor_.open && editor_.editControl == nullptr && inplaceEdit_ != nullptr &&
        inplaceEdit_->HandleAllocated() && HIWORD(message.WParam) == EN_CHANGE &&
        reinterpret_cast<HWND>(message.LParam) == inplaceEdit_->GetWindowHandle()) {
        SetEditText(GetCol(), GetRow(), inplaceEdit_->GetText());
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
    if (editor_.closing || editor_.exiting) {
        return;
    }
    editor_.enteredByMouse = GetKeyState(VK_LBUTTON) < 0;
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
    const bool fromEditor = inplaceEdit_ != nullptr && inplaceEdit_->HandleAllocated() &&
                            lost == inplaceEdit_->GetWindowHandle();
    if (fromEditor || editor_.closing) {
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
    if (!editor_.open) {
        return;
    }
    if (editor_.editControl == nullptr) {
        inplaceEdit_->SetColor(value);
        if (HandleAllocated()) {
            const TRect r = inplaceEdit_->GetBoundsRect();
            const RECT under{r.Left, r.Top, r.Right, r.Bottom};
            InvalidateRect(GetHandle(), &under, FALSE);
        }
    } else if ((EditControlOptions & 0x04) != 0) { // ecoUseEditColor
        editor_.editControl->SetColor(value);
    }
}

void TZuroRova::SetEditFontColor(TColor value) {
    if (value == EditFontColor) {
        return;
    }
    EditFontColor = value;
    if (!editor_.open) {
        return;
    }
    if (editor_.editControl != nullptr) {
        editor_.editControl->GetFont()->SetColor(value);
        return;
    }
    inplaceEdit_->GetFont()->SetColor(value);
    inplaceEdit_->GetDefAttributes()->SetColor(value);
}

void TZuroRova::SetInplaceScrollBar(bool value) {
    if (value == inplaceScrollBar_) {
        return;
    }
    inplaceScrollBar_ = value;
    if (editor_.open && editor_.editControl == nullptr) {
        inplaceEdit_->SetScrollBars(value ? ssVertical : ssNone);
        ResolveInplaceEditor();
    }
}

bool TZuroRova::SetEditorSelection(int selStart, int selLength) {
    if (!editor_.open || editor_.editControl != nullptr) {
        return false;
    }
    inplaceEdit_->SetSelStart(selStart);
    inplaceEdit_->SetSelLength(selLength);
    return true;
}

bool TZuroRova::GetEditorSelection(int& selStart, int& selLength, WideString& selText) {
    if (!editor_.open || editor_.editControl != nullptr) {
        return false;
    }
    selStart = inplaceEdit_->GetSelStart();
    selLength = inplaceEdit_->GetSelLength();
    selText = inplaceEdit_->GetSelText();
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
