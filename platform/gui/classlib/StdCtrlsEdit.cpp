// TCustomEdit and TCustomMemo over the built-in "EDIT" class, and the
// memo's lines.

#include "StdCtrlsText.h"

#include <algorithm>

// ---------------------------------------------------------------------------
// TCustomEdit

TCustomEdit::TCustomEdit(TComponent* owner) : TWinControl(owner) {
    ControlStyle = TControlStyle{csClickEvents, csSetCaption, csDoubleClicks, csFixedHeight};
    SetBounds(left_, top_, 121, 21);
    SetColor(clWindow);
    SetParentColor(false);
    tabStop_ = true;
}

void TCustomEdit::CreateParams(TCreateParams& params) {
    TWinControl::CreateParams(params);
    CreateSubClass(params, "EDIT");
    params.Style |= ES_AUTOHSCROLL | ES_LEFT;
    if (readOnly_) {
        params.Style |= ES_READONLY;
    }
    if (passwordChar_ != '\0') {
        params.Style |= ES_PASSWORD;
    }
    if (borderStyle_ == bsSingle) {
        params.ExStyle |= WS_EX_CLIENTEDGE;
    }
}

void TCustomEdit::CreateWnd() {
    TWinControl::CreateWnd();
    SendMessageA(handle_, EM_SETLIMITTEXT, static_cast<WPARAM>(maxLength_), 0);
    SendMessageA(handle_, EM_SETMODIFY, modified_ ? TRUE : FALSE, 0);
}

void TCustomEdit::DestroyWnd() {
    modified_ = GetModified();
    TWinControl::DestroyWnd();
}

void TCustomEdit::SetMaxLength(int value) {
    maxLength_ = std::max(0, value);
    if (handle_ != nullptr) {
        SendMessageA(handle_, EM_SETLIMITTEXT, static_cast<WPARAM>(maxLength_), 0);
    }
}

void TCustomEdit::SetReadOnly(bool value) {
    readOnly_ = value;
    if (handle_ != nullptr) {
        SendMessageA(handle_, EM_SETREADONLY, value ? TRUE : FALSE, 0);
    }
}

void TCustomEdit::SetBorderStyle(TBorderStyle value) {
    if (borderStyle_ != value) {
        borderStyle_ = value;
        RecreateWnd();
        AdjustHeight();
    }
}

void TCustomEdit::SetAutoSize(bool value) {
    if (autoSize_ != value) {
        autoSize_ = value;
        AdjustHeight();
    }
}

void TCustomEdit::AdjustHeight() {
    if (!autoSize_ || borderStyle_ != bsSingle || ComponentState.Contains(csLoading)) {
        return;
    }
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font_->GetHandle());
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    DeleteDC(dc);
    SetHeight(static_cast<int>(tm.tmHeight) + 8);
}

void TCustomEdit::SetPasswordChar(char value) {
    if (passwordChar_ != value) {
        passwordChar_ = value;
        RecreateWnd();
    }
}

bool TCustomEdit::GetModified() {
    return handle_ != nullptr ? SendMessageA(handle_, EM_GETMODIFY, 0, 0) != 0 : modified_;
}

void TCustomEdit::SetModified(bool value) {
    modified_ = value;
    if (handle_ != nullptr) {
        SendMessageA(handle_, EM_SETMODIFY, value ? TRUE : FALSE, 0);
    }
}

int TCustomEdit::GetSelStart() {
    DWORD start = 0;
    SendMessageA(GetHandle(), EM_GETSEL, reinterpret_cast<WPARAM>(&start), 0);
    return static_cast<int>(start);
}

void TCustomEdit::SetSelStart(int value) {
    SendMessageA(GetHandle(), EM_SETSEL, static_cast<WPARAM>(value), value);
}

int TCustomEdit::GetSelLength() {
    DWORD start = 0;
    DWORD end = 0;
    SendMessageA(GetHandle(), EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                 reinterpret_cast<LPARAM>(&end));
    return static_cast<int>(end - start);
}

void TCustomEdit::SetSelLength(int value) {
    const int start = GetSelStart();
    SendMessageA(GetHandle(), EM_SETSEL, static_cast<WPARAM>(start), start + value);
}

AnsiString TCustomEdit::GetSelText() {
    const int start = GetSelStart();
    const int length = GetSelLength();
    const AnsiString text = GetText();
    return text.SubString(start + 1, length);
}

void TCustomEdit::SetSelText(const AnsiString& value) {
    SendMessageA(GetHandle(), EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(value.c_str()));
}

void TCustomEdit::SelectAll() {
    SendMessageA(GetHandle(), EM_SETSEL, 0, -1);
}

void TCustomEdit::ClearSelection() {
    SendMessageA(GetHandle(), WM_CLEAR, 0, 0);
}

void TCustomEdit::CopyToClipboard() {
    SendMessageA(GetHandle(), WM_COPY, 0, 0);
}

void TCustomEdit::CutToClipboard() {
    SendMessageA(GetHandle(), WM_CUT, 0, 0);
}

void TCustomEdit::PasteFromClipboard() {
    SendMessageA(GetHandle(), WM_PASTE, 0, 0);
}

void TCustomEdit::Undo() {
    SendMessageA(GetHandle(), EM_UNDO, 0, 0);
}

bool TCustomEdit::CanUndo() {
    return SendMessageA(GetHandle(), EM_CANUNDO, 0, 0) != 0;
}

void TCustomEdit::Clear() {
    SetText("");
}

void TCustomEdit::Change() {
    if (OnChange) {
        OnChange(this);
    }
}

void TCustomEdit::DoEnter() {
    // A single-line edit entered from the keyboard selects its text.
    if (autoSelect_ && handle_ != nullptr && GetKeyState(VK_LBUTTON) >= 0 &&
        (GetWindowLongA(handle_, GWL_STYLE) & static_cast<LONG>(ES_MULTILINE)) == 0) {
        SelectAll();
    }
    TWinControl::DoEnter();
}

void TCustomEdit::ControlColours(TMessage& m) {
    auto dc = reinterpret_cast<HDC>(m.WParam);
    SetTextColor(dc, ColorToRGB(font_->GetColor()));
    SetBkColor(dc, ColorToRGB(color_));
    m.Result = reinterpret_cast<LRESULT>(brush_->GetHandle());
}

void TCustomEdit::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case CN_COMMAND:
        if (HIWORD(m.WParam) == EN_CHANGE && !ControlState.Contains(csCreating)) {
            Changed();
            Change();
        }
        return;
    case CN_CTLCOLOREDIT:
    case CN_CTLCOLORSTATIC:
        ControlColours(m);
        return;
    case CM_FONTCHANGED:
        TWinControl::Dispatch(m);
        AdjustHeight();
        return;
    default:
        TWinControl::Dispatch(m);
        return;
    }
}

// ---------------------------------------------------------------------------
// TMemoStrings

namespace {

std::vector<AnsiString> SplitLines(const AnsiString& text) {
    std::vector<AnsiString> lines;
    const char* s = text.c_str();
    const size_t n = text.size();
    size_t begin = 0;
    for (size_t i = 0; i + 1 < n; ++i) {
        if (s[i] == '\r' && s[i + 1] == '\n') {
            lines.emplace_back(AnsiString(s + begin, i - begin));
            begin = i + 2;
            ++i;
        }
    }
    if (begin < n) {
        lines.emplace_back(AnsiString(s + begin, n - begin));
    }
    return lines;
}

AnsiString JoinLines(const std::vector<AnsiString>& lines) {
    AnsiString text;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            text += "\r\n";
        }
        text += lines[i];
    }
    return text;
}

} // namespace

void TMemoStrings::Load() const {
    // Split again only when the text changed since it was last split.
    const AnsiString text = memo_->GetText();
    if (hasRaw_ && text == raw_) {
        return;
    }
    raw_ = text;
    hasRaw_ = true;
    lines_ = SplitLines(text);
    loaded_ = lines_;
}

void TMemoStrings::Store(const std::vector<AnsiString>& lines) {
    lines_ = lines;
    loaded_ = lines;
    handedOut_ = false;
    hasRaw_ = false;
    memo_->SetText(JoinLines(lines));
}

void TMemoStrings::Flush() {
    if (!handedOut_) {
        return;
    }
    handedOut_ = false;
    if (lines_ != loaded_) {
        Store(std::vector<AnsiString>(lines_));
    }
}

int TMemoStrings::Count() const {
    const_cast<TMemoStrings*>(this)->Flush();
    Load();
    return static_cast<int>(lines_.size());
}

AnsiString& TMemoStrings::Get(int index) {
    Flush();
    Load();
    if (index < 0 || index >= static_cast<int>(lines_.size())) {
        throw EStringListError(AnsiString::Format("List index out of bounds (%d)", index));
    }
    handedOut_ = true;
    return lines_[static_cast<size_t>(index)];
}

void TMemoStrings::Insert(int index, const AnsiString& s) {
    Flush();
    Load();
    if (index < 0 || index > static_cast<int>(lines_.size())) {
        throw EStringListError(AnsiString::Format("List index out of bounds (%d)", index));
    }
    std::vector<AnsiString> lines = lines_;
    lines.insert(lines.begin() + index, s);
    Store(lines);
}

void TMemoStrings::Delete(int index) {
    Flush();
    Load();
    if (index < 0 || index >= static_cast<int>(lines_.size())) {
        throw EStringListError(AnsiString::Format("List index out of bounds (%d)", index));
    }
    std::vector<AnsiString> lines = lines_;
    lines.erase(lines.begin() + index);
    Store(lines);
}

void TMemoStrings::Clear() {
    handedOut_ = false;
    Store({});
}

// ---------------------------------------------------------------------------
// TCustomMemo

TCustomMemo::TCustomMemo(TComponent* owner)
    : TCustomEdit(owner), lines_(std::make_unique<TMemoStrings>(this)) {
    ControlStyle >> csFixedHeight;
    SetAutoSize(false);
    SetBounds(left_, top_, 185, 89);
    SetAutoSelect(false);
}

TCustomMemo::~TCustomMemo() = default;

void TCustomMemo::CreateParams(TCreateParams& params) {
    TCustomEdit::CreateParams(params);
    params.Style |= ES_MULTILINE | ES_AUTOVSCROLL;
    if (wordWrap_) {
        params.Style &= ~ES_AUTOHSCROLL;
    }
    if (scrollBars_ == ssVertical || scrollBars_ == ssBoth) {
        params.Style |= WS_VSCROLL;
    }
    if (scrollBars_ == ssHorizontal || scrollBars_ == ssBoth) {
        params.Style |= WS_HSCROLL;
    }
    if (alignment_ == taCenter) {
        params.Style |= ES_CENTER;
    } else if (alignment_ == taRightJustify) {
        params.Style |= ES_RIGHT;
    }
}

void TCustomMemo::SetScrollBars(TScrollStyle value) {
    if (scrollBars_ != value) {
        scrollBars_ = value;
        RecreateWnd();
    }
}

void TCustomMemo::SetWordWrap(bool value) {
    if (wordWrap_ != value) {
        wordWrap_ = value;
        RecreateWnd();
    }
}

void TCustomMemo::SetAlignment(TAlignment value) {
    if (alignment_ != value) {
        alignment_ = value;
        RecreateWnd();
    }
}

void TCustomMemo::WndProc(TMessage& m) {
    lines_->Flush();
    TCustomEdit::WndProc(m);
}

void TCustomMemo::Dispatch(TMessage& m) {
    if (m.Msg == WM_GETDLGCODE) {
        TCustomEdit::Dispatch(m);
        if (wantTabs_) {
            m.Result |= DLGC_WANTTAB;
        } else {
            m.Result &= ~DLGC_WANTTAB;
        }
        if (!wantReturns_) {
            m.Result &= ~DLGC_WANTALLKEYS;
        }
        return;
    }
    TCustomEdit::Dispatch(m);
}
