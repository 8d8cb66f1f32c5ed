// The grid's in-place editor (ZuroRovaInplaceEdit.h).

#include "ZuroRovaInplaceEdit.h"
#include "ZuroRovaControl_p.h"

#include "ZuroRova.h"
#include "ZuroRovaClipboard.h"
#include "ZuroRova_p.h"
#include "platform/gui/Forms.h"

#include <algorithm>
#include <string>

using zurorova_detail::Guarded;

namespace {

constexpr WORD kKeyV = 'V';

// Units counts UTF-16 units without the terminator; one more is allocated for it, and the size
// handed over is in bytes, so 5 units ask for 12. The message answers with what it copied, and the
// string is cut to that. A failed read therefore comes back empty or short, which both callers
// test for.
std::u16string TextEx(HWND hwnd, DWORD flags, size_t units) {
    std::u16string text(units + 1, u'\0');
    GETTEXTEX gt{static_cast<DWORD>(text.size() * sizeof(char16_t)), flags, CP_UNICODE, nullptr,
                 nullptr};
    const LRESULT got = SendMessageA(hwnd, EM_GETTEXTEX, reinterpret_cast<WPARAM>(&gt),
                                     reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(std::max<LRESULT>(got, 0)));
    return text;
}

} // namespace

// Called while the base is still being built, so a wrong or null owner throws before there is a
// window or a grid_. The constructor's unchecked static_cast relies on this test having run first.
TZuroRova* TZuroRovaInplaceEdit::GridOf(TComponent* owner) {
    auto* grid = dynamic_cast<TZuroRova*>(owner);
    if (grid == nullptr) {
        throw EInvalidCast("Invalid class typecast");
    }
    return grid;
}

TZuroRovaInplaceEdit::TZuroRovaInplaceEdit(TComponent* owner)
    : TRichEdit(GridOf(owner)), grid_(static_cast<TZuroRova*>(owner)) {
    SetVisible(false);
    SetTabStop(false);
    SetBorderStyle(bsNone);
    SetParentFont(false);
    SetParent(grid_);
}

// ---------------------------------------------------------------------------
// Text

AnsiString TZuroRovaInplaceEdit::GetRTF() {
    TStringStream stream;
    GetLines()->SaveToStream(&stream);
    std::string rtf = stream.DataString().std_str();
    // The three bytes go only when they stand together at the end. The length given to std::string
    // matters: without it the literal would end at its NUL and the compare would never match.
    if (rtf.size() >= 3 && rtf.compare(rtf.size() - 3, 3, std::string("\r\n\0", 3)) == 0) {
        rtf.resize(rtf.size() - 3);
    }
    return AnsiString(rtf);
}

void TZuroRovaInplaceEdit::SetRTF(const AnsiString& rtf) {
    TStringStream stream(rtf);
    GetLines()->LoadFromStream(&stream);
}

// Counts first and reads second, both with CR LF breaks, so the two numbers can be compared.
// Callers get two units for a line break, unlike the caret positions of CaretLength and
// GetSelStart.
WideString TZuroRovaInplaceEdit::GetText() {
    const HWND hwnd = GetHandle();
    GETTEXTLENGTHEX gl{GTL_USECRLF | GTL_NUMCHARS, CP_UNICODE};
    const auto length = static_cast<size_t>(std::max<LRESULT>(
        SendMessageA(hwnd, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&gl), 0), 0));
    if (length == 0) {
        return WideString();
    }
    const std::u16string text = TextEx(hwnd, GT_USECRLF, length);
    // A read that does not yield the counted units is dropped for the ANSI text, where characters
    // outside the code page are lost.
    if (text.size() != length) {
        return AnsiToWide(TControl::GetText());
    }
    return WideString(text);
}

WideString TZuroRovaInplaceEdit::GetSelText() {
    const HWND hwnd = GetHandle();
    CHARRANGE cr{0, 0};
    SendMessageA(hwnd, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&cr));
    // Caret positions, where a break is one. "a", a break and "b" give 3 here but 4 units of text;
    // the buffer for 6 below holds them.
    const int selected = cr.cpMax - cr.cpMin;
    if (selected <= 0) {
        return WideString();
    }
    // With CR LF every break of the selection takes two units.
    const std::u16string text =
        TextEx(hwnd, GT_SELECTION | GT_USECRLF, 2 * static_cast<size_t>(selected));
    if (text.empty()) {
        return AnsiToWide(TRichEdit::GetSelText());
    }
    return WideString(text);
}

void TZuroRovaInplaceEdit::SetText(const WideString& text) {
    if (text.IsEmpty()) {
        TControl::SetText(AnsiString());
        return;
    }
    const std::u16string units = text.u16();
    SETTEXTEX st{ST_DEFAULT, CP_UNICODE};
    // A replacement of the whole text answers 1 on success. The units stay in a local string
    // because the message reads them through a bare pointer.
    if (SendMessageA(GetHandle(), EM_SETTEXTEX, reinterpret_cast<WPARAM>(&st),
                     reinterpret_cast<LPARAM>(units.c_str())) != 1) {
        TControl::SetText(WideToAnsi(text));
    }
}

void TZuroRovaInplaceEdit::SetSelText(const WideString& text) {
    if (text.IsEmpty()) {
        TRichEdit::SetSelText(AnsiString());
        return;
    }
    const std::u16string units = text.u16();
    SETTEXTEX st{ST_SELECTION, CP_UNICODE};
    // With ST_SELECTION the answer is a count of characters, not the 1 that SetText tests for.
    if (SendMessageA(GetHandle(), EM_SETTEXTEX, reinterpret_cast<WPARAM>(&st),
                     reinterpret_cast<LPARAM>(units.c_str())) !=
        static_cast<LRESULT>(units.size())) {
        TRichEdit::SetSelText(WideToAnsi(text));
    }
}

void TZuroRovaInplaceEdit::PasteFromClipboard() {
    // In RTF mode the base pastes with formatting. Otherwise just plain text is taken, the Unicode
    // form first, and the ANSI form only if the clipboard has no Unicode text.
    if (grid_->RTFMode) {
        TRichEdit::PasteFromClipboard();
        return;
    }
    TClipboard* clipboard = Clipboard();
    if (clipboard->HasFormat(CF_UNICODETEXT)) {
        const WideString text = WithinRoom(GetClipboardWideText());
        // Setting an empty text would delete the selection, so when nothing fits the selection
        // stays as it was.
        if (!text.IsEmpty()) {
            SetSelText(text);
        }
    } else if (clipboard->HasFormat(CF_TEXT)) {
        SendMessageA(GetHandle(), EM_PASTESPECIAL, CF_TEXT, 0);
    }
}

// Cuts a paste to the maximum length, with a limit of 0 or less meaning no limit. With limit 10, 8
// positions of text and 3 of them selected, 5 are kept and 5 are free; "abc", CR LF, "def" then
// comes back as "abc", CR LF, "d": five positions, six units.
WideString TZuroRovaInplaceEdit::WithinRoom(const WideString& text) {
    const int limit = GetMaxLength();
    if (limit <= 0) {
        return text;
    }
    // What the selection leaves of the text, in caret positions.
    const int kept = CaretLength() - GetSelLength();
    const int room = std::max(0, limit - kept);
    const std::u16string_view v = text.view();
    size_t i = 0;
    for (int taken = 0; i < v.size() && taken < room; ++taken) {
        if (v[i] == u'\r' && i + 1 < v.size() && v[i + 1] == u'\n') {
            i += 2; // a line break is one position
        } else if (v[i] >= 0xD800 && v[i] <= 0xDBFF && i + 1 < v.size()) {
            // With room 5 and 4 taken, a pair would need a sixth position, so the text ends before
            // it.
            if (taken + 2 > room) {
                break; // a pair comes in whole or not at all
            }
            i += 2;
            // Together with the loop's own step this counts the pair as two positions.
            ++taken;
        } else {
            ++i;
        }
    }
    return WideString(std::u16string(v.substr(0, i)));
}

// Counts a line break as one, in step with GetSelStart and GetSelLength. The length of GetText is
// larger as soon as there is a break and must not be compared with them.
int TZuroRovaInplaceEdit::CaretLength() {
    GETTEXTLENGTHEX gl{GTL_DEFAULT, CP_UNICODE};
    return static_cast<int>(
        SendMessageA(GetHandle(), EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&gl), 0));
}

// Zero-based and counted in displayed lines, so the wrapped part of a long line is a line of its
// own. Up and Down in KeyDown depend on that.
int TZuroRovaInplaceEdit::LineOfChar(int pos) {
    return static_cast<int>(SendMessageA(GetHandle(), EM_EXLINEFROMCHAR, 0, pos));
}

// ---------------------------------------------------------------------------
// Keys

void TZuroRovaInplaceEdit::KeyDown(WORD& key, TShiftState shift) {
    TZuroRova* grid = grid_;
    const uint32_t options = grid->Options;
    const bool excelNavigation =
        (grid->SpreadsheetOptions & TZuroRova::soExcelStyleNavigation) != 0;
    const TShiftState none;
    const TShiftState shiftAlone{ssShift};
    const TShiftState ctrlAlone{ssCtrl};
    const TShiftState altAlone{ssAlt};
    // The grid takes the key: the editor does nothing with it.
    const auto forward = [&] {
        // The grid must see the key before it is zeroed; the zero then keeps the end of this
        // method from offering it again or passing it to the rich edit.
        grid->KeyDown(key, shift);
        key = 0;
    };
    // The grid's handler may look at the key and change it.
    const auto offer = [&] {
        if (grid->OnKeyDown) {
            grid->OnKeyDown(grid, key, shift);
        }
    };
    const auto paste = [&] {
        // The key is used up even when pasting is not allowed, or the rich edit would carry out
        // its own paste for it.
        if ((grid->EditorOptions & eoAllowPaste) != 0) {
            PasteFromClipboard();
        }
        key = 0;
    };
    const int selStart = GetSelStart();
    const int selLength = GetSelLength();
    const int length = CaretLength();
    // An empty text does not count as wholly selected; there the caret is at both ends anyway, so
    // Left and Right leave without this flag.
    const bool everything = length > 0 && selStart == 0 && selLength == length;
    // A case either forwards the key, handles it after offering it to the grid's handler, or
    // leaves it set for the common ending below the switch.
    switch (key) {
    case VK_TAB:
        if (!shift.Contains(ssAlt)) {
            forward();
        }
        break;
    case VK_RETURN:
        // An Enter that matches neither branch reaches the rich edit, and KeyPress then decides
        // whether its character may become a line break.
        if ((shift == none && (options & pgoEnterThrough) != 0) ||
            ((shift == none || shift == shiftAlone) && excelNavigation)) {
            forward();
        } else if (shift == altAlone && (options & pgoMultiLineCells) != 0) {
            offer();
            if (key == VK_RETURN) {
                SetSelText(WideString(u"\r\n"));
                // The break is in; the rich edit must not add another.
                key = 0;
            }
            // Returning instead of breaking keeps the handler from being offered the same key
            // twice, also when it has changed the key.
            return;
        }
        break;
    case VK_ESCAPE:
    case VK_PRIOR:
    case VK_NEXT:
        forward();
        break;
    case VK_END:
        // Leaves only when the caret can go no further: from the middle of the text the first
        // Ctrl+End moves to its end, and the next one goes to the grid.
        if ((options & pgoAlwaysShowEditor) != 0 && shift == ctrlAlone && selStart == length) {
            forward();
        }
        break;
    case VK_HOME:
        if ((options & pgoAlwaysShowEditor) != 0 && shift == ctrlAlone && selStart == 0) {
            forward();
        }
        break;
    case VK_LEFT:
        // A partial selection from the start stays with the editor, where Left merely collapses
        // it.
        if (shift == none && selStart == 0 && (selLength == 0 || everything)) {
            forward();
        }
        break;
    case VK_UP:
        if (shift == none && LineOfChar(selStart) == 0) {
            forward();
        }
        break;
    case VK_RIGHT:
        // A wholly selected text starts at 0, not at the end, so it needs the second test to leave
        // to the right.
        if (shift == none && (selStart == length || everything)) {
            forward();
        }
        break;
    case VK_DOWN:
        if (shift == none) {
            bool leaves = selStart == length;
            if (!leaves) {
                const int lines =
                    static_cast<int>(SendMessageA(GetHandle(), EM_GETLINECOUNT, 0, 0));
                const WideString text = GetText();
                const int n = text.Length();
                // On the last line Down leaves from any column, unless the text ends in a line
                // break; then only the very end of the text leaves.
                leaves = LineOfChar(selStart) == lines - 1 && !(n >= 2 && text[n - 1] == u'\r');
            }
            if (leaves) {
                forward();
            }
        }
        break;
    case VK_INSERT:
        if (shift == shiftAlone) {
            offer();
            if (key == VK_INSERT) {
                paste();
            }
            // Cleared whatever the handler made of it, since the ending below would offer it a
            // second time.
            key = 0;
        }
        break;
    case kKeyV:
        if (shift == ctrlAlone) {
            offer();
            if (key == kKeyV) {
                paste();
            }
            key = 0;
        }
        break;
    default:
        break;
    }
    // The handler may zero or replace the key, and the base gets what it left.
    if (key != 0) {
        offer();
        TRichEdit::KeyDown(key, shift);
    }
}

void TZuroRovaInplaceEdit::KeyPress(char& key) {
    TZuroRova* grid = grid_;
    grid->ClampInView();
    // The grid goes first and may change the character; the switch judges the result. Tab and
    // Escape are dropped because KeyDown has dealt with the keys, and a CR passes only in
    // multi-line cells where plain Enter is not used for navigation.
    grid->KeyPress(key);
    const uint32_t options = grid->Options;
    const bool multiLine = (options & pgoMultiLineCells) != 0;
    switch (key) {
    case '\t':
    case '\x1B':
        key = 0;
        break;
    case '\n':
        if (!multiLine) {
            key = 0;
        }
        break;
    case '\r':
        if (!multiLine || (options & pgoEnterThrough) != 0 ||
            (grid->SpreadsheetOptions & TZuroRova::soExcelStyleNavigation) != 0) {
            key = 0;
        }
        break;
    default:
        break;
    }
}

void TZuroRovaInplaceEdit::KeyUp(WORD& key, TShiftState shift) {
    grid_->KeyUp(key, shift);
}

// ---------------------------------------------------------------------------
// Messages

void TZuroRovaInplaceEdit::Dispatch(TMessage& message) {
    switch (message.Msg) {
    // The low four bits of WParam belong to the system and are masked off before the compare.
    case WM_SYSCOMMAND:
        // Alt+Enter is the editor's line break, no menu key.
        if ((message.WParam & 0xFFF0) == SC_KEYMENU && message.LParam == VK_RETURN) {
            message.Result = 0;
            return;
        }
        break;
    case WM_GETDLGCODE:
        // The base answers first, because the flag is added to its result.
        TRichEdit::Dispatch(message);
        if ((grid_->Options & pgoTabs) != 0) {
            message.Result |= DLGC_WANTTAB;
        }
        return;
    case CM_CANCELMODE:
        TRichEdit::Dispatch(message);
        // A press on the form's frame: the form may not close while the
        // edit cannot be stored.
        if (TCustomForm* form = GetParentForm(grid_);
            form != nullptr && reinterpret_cast<TControl*>(message.LParam) == form) {
            grid_->DoCancelMode();
        }
        return;
    case CM_RECREATEWND:
        TRichEdit::Dispatch(message);
        if (HandleAllocated()) {
            RecreateWnd();
        } else {
            HandleNeeded();
        }
        return;
    case WM_NCCALCSIZE:
        NCCalcSize(message);
        return;
    case WM_NCPAINT:
        NCPaint(message);
        return;
    default:
        break;
    }
    TRichEdit::Dispatch(message);
}

void TZuroRovaInplaceEdit::NCCalcSize(TMessage& message) {
    // Has to precede the base's handling, which takes the bar's width from the client area
    // according to this style.
    if (!scrollBarWanted_ && HandleAllocated()) {
        const LONG style = GetWindowLongA(GetWindowHandle(), GWL_STYLE);
        if ((style & static_cast<LONG>(WS_VSCROLL)) != 0) {
            SetWindowLongA(GetWindowHandle(), GWL_STYLE, style & ~static_cast<LONG>(WS_VSCROLL));
        }
    }
    // The wish holds for one calculation; RequestSize must state it again for the bar to survive
    // the next.
    scrollBarWanted_ = false;
    TRichEdit::Dispatch(message);
    RECT* r = message.WParam != 0 ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(message.LParam)->rgrc[0]
                                  : reinterpret_cast<RECT*>(message.LParam);
    if (r == nullptr) {
        return;
    }
    // The text sits where the cell's painted text sits.
    r->Left += grid_->EditorShiftLeft();
    r->Top += grid_->EditorShiftTop();
    r->Right -= grid_->EditorShiftRight();
    r->Bottom -= grid_->EditorShiftBottom();
    // In a tiny cell the shifts can cross: a width of 10 with 6 on either side gives left 6 and
    // right 4, and right is raised to 6, an empty rectangle instead of an inverted one.
    r->Right = std::max(r->Right, r->Left);
    r->Bottom = std::max(r->Bottom, r->Top);
}

void TZuroRovaInplaceEdit::NCPaint(TMessage& message) {
    const HWND hwnd = GetWindowHandle();
    if (hwnd != nullptr) {
        RECT window{};
        ::GetWindowRect(hwnd, &window);
        POINT origin{0, 0};
        ::ClientToScreen(hwnd, &origin);
        const TRect client = GetClientRect();
        // The window DC counts from the window's corner, so the client area is moved there: a
        // window at 100 with its client origin at 103 gives left 3.
        const int left = origin.x - window.Left;
        const int top = origin.y - window.Top;
        const RECT inner{left, top, left + client.Width(), top + client.Height()};
        const int border = GetBorderWidth();
        // Covers the margins that NCCalcSize took from the client area. A vertical bar on the
        // right lies beyond them and is not painted over.
        const RECT outer{inner.Left - border - grid_->EditorShiftLeft(),
                         inner.Top - border - grid_->EditorShiftTop(),
                         inner.Right + border + grid_->EditorShiftRight(),
                         inner.Bottom + border + grid_->EditorShiftBottom()};
        if (HDC dc = GetWindowDC(hwnd)) {
            // Without this the fill would wipe out the text.
            ExcludeClipRect(dc, inner.Left, inner.Top, inner.Right, inner.Bottom);
            FillRect(dc, &outer, GetBrush()->GetHandle());
            ReleaseDC(hwnd, dc);
        }
    }
    TRichEdit::Dispatch(message);
}

// ---------------------------------------------------------------------------
// Drag and drop, selection, size

void TZuroRovaInplaceEdit::DragOver(TObject* source, int x, int y, TDragState state, bool& accept) {
    // Goes by way of the screen because the editor sits somewhere inside the grid, which judges
    // the drop in its own coordinates.
    const TPoint p = grid_->ScreenToClient(ClientToScreen(TPoint(x, y)));
    grid_->DragOver(source, p.x, p.y, state, accept);
}

void TZuroRovaInplaceEdit::DragDrop(TObject* source, int x, int y) {
    const TPoint p = grid_->ScreenToClient(ClientToScreen(TPoint(x, y)));
    grid_->DragDrop(source, p.x, p.y);
}

void TZuroRovaInplaceEdit::SelectionChange() {
    TRichEdit::SelectionChange();
    const WideString selected = GetSelText();
    // Raised only when the selected text differs from the last one noted, so moving a bare caret
    // is silent. The note is kept up without a handler too, and during the event it still holds
    // the previous text.
    if (grid_->OnEditorSelectionChanged && !(selected == grid_->control_->editor.selText)) {
        Guarded([&] { grid_->OnEditorSelectionChanged(grid_, selected); });
    }
    grid_->control_->editor.selText = selected;
}

void TZuroRovaInplaceEdit::ResizeEditedRow(bool increase, bool decrease) {
    TZuroRova* grid = grid_;
    const int row = grid->GetRow();
    // The base repaints the whole grid after a new row height, though only
    // the row and what lies below it move; merged cells may reach above it,
    // and a SelectCell handler of the application's may paint meanwhile.
    const bool local = grid->UsedCells->MergedCells.empty() && !grid->OnSelectCell &&
                       grid->GetVisible() && grid->GetUpdateLockCount() == 0 &&
                       grid->HandleAllocated();
    if (!local) {
        grid->DoResizeRow(row, increase, decrease);
        return;
    }
    const TGridCoord oldTopLeft = grid->ReadFTopLeft();
    const bool repaintPending = grid->ReadFRepaintPending();
    // Under the lock the base's repaint is only noted as pending, which leaves time to replace it
    // with a smaller one.
    grid->LockUpdates();
    try {
        grid->DoResizeRow(row, increase, decrease);
    } catch (...) {
        // The lock is a count, so it has to be given back on an exception too, or the grid would
        // stay locked.
        grid->UnlockUpdates();
        throw;
    }
    const bool sameView = grid->ReadFTopLeft() == oldTopLeft;
    const TRect box = grid->TCustomGrid::CellRect(0, row);
    // If the view scrolled, the row is out of sight or no repaint was asked for, the flag is left
    // alone and the unlock acts on it as usual.
    const bool band = sameView && !box.IsEmpty() && grid->ReadFRepaintPending();
    if (band) {
        // Must happen before the unlock. Restoring the old value, not false, keeps a repaint that
        // was already due.
        grid->WriteFRepaintPending(repaintPending);
    }
    grid->UnlockUpdates();
    if (band) {
        const TRect client = grid->GetClientRect();
        // Runs from the row's top to the grid's bottom: with the row at 60 in a client height of
        // 300, 60 to 300 is repainted.
        const RECT below{client.Left, box.Top, client.Right, client.Bottom};
        InvalidateRect(grid->GetHandle(), &below, FALSE);
    }
}

void TZuroRovaInplaceEdit::RequestSize(const TRect& rect) {
    TRichEdit::RequestSize(rect);
    TZuroRova* grid = grid_;
    if (!grid->control_->editor.open || IsComposing()) {
        return;
    }
    const int wanted = rect.Bottom - rect.Top;
    const int height = GetHeight();
    const bool increase = (grid->EditorOptions & eoAutoIncreaseRowHeight) != 0;
    const bool decrease = (grid->EditorOptions & eoAutoDecreaseRowHeight) != 0;
    // Each direction needs its own option: at height 20 a wish for 34 resizes only with
    // eoAutoIncreaseRowHeight, a wish for 12 only with eoAutoDecreaseRowHeight.
    if (wanted != height && (increase || wanted <= height) && (decrease || wanted >= height)) {
        // Compared with the previous wish, not the present height, and so read before that wish is
        // overwritten.
        const bool shrinking = wanted < lastRequestedHeight_;
        lastRequestedHeight_ = wanted;
        ResizeEditedRow(increase, decrease);
        grid->control_->PositionInplaceEditor();
        // The height is read anew after the editor was placed; if the row did not grow as far as
        // wanted, the bar is still needed.
        scrollBarWanted_ = grid->GetInplaceScrollBar() && GetHeight() < wanted;
        if (shrinking) {
            // A text that has just lost a line may still be scrolled down, with its upper part out
            // of view.
            SendMessageA(GetHandle(), EM_SCROLL, SB_LINEUP, 0);
        }
        return;
    }
    scrollBarWanted_ = grid->GetInplaceScrollBar() && height < wanted;
}
