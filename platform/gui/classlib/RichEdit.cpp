// TCustomRichEdit over the built-in "RICHEDIT20A" class: its attributes,
// paragraph and lines talk to the window through the rich edit's messages.

#include "ComCtrlsInput.h"
#include "Forms.h"

#include <algorithm>
#include <cstring>

namespace {

// The window's text in UTF-16 with CR between paragraphs.
std::u16string WideText(HWND hwnd) {
    GETTEXTLENGTHEX gl{GTL_DEFAULT, CP_UNICODE};
    const auto length = static_cast<size_t>(
        SendMessageA(hwnd, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&gl), 0));
    std::u16string text(length + 1, u'\0');
    GETTEXTEX gt{static_cast<DWORD>((length + 1) * sizeof(char16_t)), GT_DEFAULT, CP_UNICODE,
                 nullptr, nullptr};
    const auto got = static_cast<size_t>(SendMessageA(
        hwnd, EM_GETTEXTEX, reinterpret_cast<WPARAM>(&gt), reinterpret_cast<LPARAM>(text.data())));
    text.resize(std::min(got, length));
    return text;
}

void Select(HWND hwnd, int from, int to) {
    CHARRANGE cr{from, to};
    SendMessageA(hwnd, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&cr));
}

} // namespace

// ---------------------------------------------------------------------------
// TTextAttributes

TTextAttributes::TTextAttributes(TCustomRichEdit* owner, TAttributeType type)
    : owner_(owner), type_(type) {}

bool TTextAttributes::Read(CHARFORMAT2A& cf) const {
    std::memset(&cf, 0, sizeof cf);
    cf.cbSize = sizeof cf;
    owner_->HandleNeeded();
    if (!owner_->HandleAllocated()) {
        return false;
    }
    SendMessageA(owner_->GetHandle(), EM_GETCHARFORMAT,
                 type_ == atSelected ? SCF_SELECTION : SCF_DEFAULT, reinterpret_cast<LPARAM>(&cf));
    return true;
}

void TTextAttributes::Write(CHARFORMAT2A& cf) {
    cf.cbSize = sizeof cf;
    owner_->HandleNeeded();
    if (owner_->HandleAllocated()) {
        SendMessageA(owner_->GetHandle(), EM_SETCHARFORMAT,
                     type_ == atSelected ? SCF_SELECTION : SCF_DEFAULT,
                     reinterpret_cast<LPARAM>(&cf));
    }
}

AnsiString TTextAttributes::GetName() const {
    CHARFORMAT2A cf;
    Read(cf);
    return AnsiString(
        std::string(cf.szFaceName, strnlen(cf.szFaceName, sizeof cf.szFaceName)).c_str());
}

void TTextAttributes::SetName(const AnsiString& value) {
    CHARFORMAT2A cf{};
    cf.dwMask = CFM_FACE;
    std::strncpy(cf.szFaceName, value.c_str(), sizeof cf.szFaceName - 1);
    Write(cf);
}

int TTextAttributes::GetSize() const {
    CHARFORMAT2A cf;
    Read(cf);
    return cf.yHeight / 20;
}

void TTextAttributes::SetSize(int points) {
    CHARFORMAT2A cf{};
    cf.dwMask = CFM_SIZE;
    cf.yHeight = points * 20;
    Write(cf);
}

int TTextAttributes::GetHeight() const {
    return MulDiv(GetSize(), Screen->GetPixelsPerInch(), 72);
}

void TTextAttributes::SetHeight(int pixels) {
    SetSize(MulDiv(pixels, 72, Screen->GetPixelsPerInch()));
}

TFontStyles TTextAttributes::GetStyle() const {
    CHARFORMAT2A cf;
    Read(cf);
    TFontStyles s;
    if ((cf.dwEffects & CFE_BOLD) != 0) {
        s << fsBold;
    }
    if ((cf.dwEffects & CFE_ITALIC) != 0) {
        s << fsItalic;
    }
    if ((cf.dwEffects & CFE_UNDERLINE) != 0) {
        s << fsUnderline;
    }
    if ((cf.dwEffects & CFE_STRIKEOUT) != 0) {
        s << fsStrikeOut;
    }
    return s;
}

void TTextAttributes::SetStyle(TFontStyles value) {
    CHARFORMAT2A cf{};
    cf.dwMask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT;
    cf.dwEffects = (value.Contains(fsBold) ? CFE_BOLD : 0) |
                   (value.Contains(fsItalic) ? CFE_ITALIC : 0) |
                   (value.Contains(fsUnderline) ? CFE_UNDERLINE : 0) |
                   (value.Contains(fsStrikeOut) ? CFE_STRIKEOUT : 0);
    Write(cf);
}

TColor TTextAttributes::GetColor() const {
    CHARFORMAT2A cf;
    Read(cf);
    return (cf.dwEffects & CFE_AUTOCOLOR) != 0 ? clWindowText : static_cast<TColor>(cf.crTextColor);
}

void TTextAttributes::SetColor(TColor value) {
    CHARFORMAT2A cf{};
    cf.dwMask = CFM_COLOR;
    if (value == clWindowText) {
        cf.dwEffects = CFE_AUTOCOLOR;
    } else {
        cf.crTextColor = ColorToRGB(value);
    }
    Write(cf);
}

int TTextAttributes::GetOffset() const {
    CHARFORMAT2A cf;
    Read(cf);
    return cf.yOffset / 20;
}

void TTextAttributes::SetOffset(int points) {
    CHARFORMAT2A cf{};
    cf.dwMask = CFM_OFFSET;
    cf.yOffset = points * 20;
    Write(cf);
}

DWORD TTextAttributes::GetConsistentAttributes() const {
    CHARFORMAT2A cf;
    Read(cf);
    return cf.dwMask;
}

void TTextAttributes::Assign(const TPersistent* source) {
    if (const auto* font = dynamic_cast<const TFont*>(source)) {
        CHARFORMAT2A cf{};
        cf.dwMask =
            CFM_FACE | CFM_SIZE | CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT | CFM_COLOR;
        const TFontStyles s = font->GetStyle();
        cf.dwEffects = (s.Contains(fsBold) ? CFE_BOLD : 0) |
                       (s.Contains(fsItalic) ? CFE_ITALIC : 0) |
                       (s.Contains(fsUnderline) ? CFE_UNDERLINE : 0) |
                       (s.Contains(fsStrikeOut) ? CFE_STRIKEOUT : 0);
        if (font->GetColor() == clWindowText) {
            cf.dwEffects |= CFE_AUTOCOLOR;
        } else {
            cf.crTextColor = ColorToRGB(font->GetColor());
        }
        cf.yHeight = font->GetSize() * 20;
        std::strncpy(cf.szFaceName, font->GetName().c_str(), sizeof cf.szFaceName - 1);
        Write(cf);
        return;
    }
    if (const auto* other = dynamic_cast<const TTextAttributes*>(source)) {
        CHARFORMAT2A cf;
        const_cast<TTextAttributes*>(other)->Read(cf);
        cf.dwMask &= CFM_ALL;
        Write(cf);
        return;
    }
    TPersistent::Assign(source);
}

void TTextAttributes::AssignTo(TPersistent* dest) const {
    auto* font = dynamic_cast<TFont*>(dest);
    if (font == nullptr) {
        TPersistent::AssignTo(dest);
        return;
    }
    CHARFORMAT2A cf;
    if (!Read(cf)) {
        return;
    }
    font->SetName(GetName());
    font->SetSize(cf.yHeight / 20);
    font->SetStyle(GetStyle());
    font->SetColor(GetColor());
}

// ---------------------------------------------------------------------------
// TParaAttributes

void TParaAttributes::Read(PARAFORMAT2& pf) {
    std::memset(&pf, 0, sizeof pf);
    pf.cbSize = sizeof pf;
    owner_->HandleNeeded();
    if (owner_->HandleAllocated()) {
        SendMessageA(owner_->GetHandle(), EM_GETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&pf));
    }
}

void TParaAttributes::Write(PARAFORMAT2& pf) {
    pf.cbSize = sizeof pf;
    owner_->HandleNeeded();
    if (owner_->HandleAllocated()) {
        SendMessageA(owner_->GetHandle(), EM_SETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&pf));
    }
}

TAlignment TParaAttributes::GetAlignment() {
    PARAFORMAT2 pf;
    Read(pf);
    return pf.wAlignment == PFA_RIGHT    ? taRightJustify
           : pf.wAlignment == PFA_CENTER ? taCenter
                                         : taLeftJustify;
}

void TParaAttributes::SetAlignment(TAlignment value) {
    PARAFORMAT2 pf{};
    pf.dwMask = PFM_ALIGNMENT;
    pf.wAlignment = value == taRightJustify ? PFA_RIGHT : value == taCenter ? PFA_CENTER : PFA_LEFT;
    Write(pf);
}

int TParaAttributes::GetFirstIndent() {
    PARAFORMAT2 pf;
    Read(pf);
    return pf.dxStartIndent / 20;
}

void TParaAttributes::SetFirstIndent(int points) {
    PARAFORMAT2 pf{};
    pf.dwMask = PFM_STARTINDENT;
    pf.dxStartIndent = points * 20;
    Write(pf);
}

int TParaAttributes::GetLeftIndent() {
    PARAFORMAT2 pf;
    Read(pf);
    return pf.dxOffset / 20;
}

void TParaAttributes::SetLeftIndent(int points) {
    PARAFORMAT2 pf{};
    pf.dwMask = PFM_OFFSET;
    pf.dxOffset = points * 20;
    Write(pf);
}

int TParaAttributes::GetRightIndent() {
    PARAFORMAT2 pf;
    Read(pf);
    return pf.dxRightIndent / 20;
}

void TParaAttributes::SetRightIndent(int points) {
    PARAFORMAT2 pf{};
    pf.dwMask = PFM_RIGHTINDENT;
    pf.dxRightIndent = points * 20;
    Write(pf);
}

TNumberingStyle TParaAttributes::GetNumbering() {
    PARAFORMAT2 pf;
    Read(pf);
    return pf.wNumbering == PFN_BULLET ? nsBullet : nsNone;
}

void TParaAttributes::SetNumbering(TNumberingStyle value) {
    PARAFORMAT2 pf{};
    pf.dwMask = PFM_NUMBERING;
    pf.wNumbering = value == nsBullet ? PFN_BULLET : 0;
    Write(pf);
}

int TParaAttributes::GetTab(int index) {
    PARAFORMAT2 pf;
    Read(pf);
    if (index < 0 || index >= MAX_TAB_STOPS) {
        return 0;
    }
    return (pf.rgxTabs[index] & 0xFFFFFF) / 20;
}

void TParaAttributes::SetTab(int index, int points) {
    if (index < 0 || index >= MAX_TAB_STOPS) {
        return;
    }
    PARAFORMAT2 pf;
    Read(pf);
    pf.rgxTabs[index] = points * 20;
    pf.cTabCount = static_cast<int16_t>(std::max<int>(pf.cTabCount, index + 1));
    pf.dwMask = PFM_TABSTOPS;
    Write(pf);
}

int TParaAttributes::GetTabCount() {
    PARAFORMAT2 pf;
    Read(pf);
    return pf.cTabCount;
}

void TParaAttributes::SetTabCount(int count) {
    PARAFORMAT2 pf;
    Read(pf);
    const int n = std::clamp(count, 0, MAX_TAB_STOPS);
    for (int i = pf.cTabCount; i < n; ++i) {
        pf.rgxTabs[i] = 0;
    }
    pf.cTabCount = static_cast<int16_t>(n);
    pf.dwMask = PFM_TABSTOPS;
    Write(pf);
}

void TParaAttributes::Assign(const TPersistent* source) {
    if (const auto* other = dynamic_cast<const TParaAttributes*>(source)) {
        PARAFORMAT2 pf;
        const_cast<TParaAttributes*>(other)->Read(pf);
        pf.dwMask = PFM_ALL & ~PFM_OFFSETINDENT;
        Write(pf);
        return;
    }
    TPersistent::Assign(source);
}

// ---------------------------------------------------------------------------
// TRichEditStrings: one string per paragraph

std::u16string TRichEditStrings::Split(std::vector<int>& starts) const {
    starts.clear();
    owner_->HandleNeeded();
    if (!owner_->HandleAllocated()) {
        return std::u16string();
    }
    std::u16string text = WideText(owner_->GetHandle());
    size_t begin = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == u'\r') {
            // A final empty paragraph is no line.
            if (i > begin || i < text.size()) {
                starts.push_back(static_cast<int>(begin));
            }
            begin = i + 1;
        }
    }
    return text;
}

int TRichEditStrings::Count() const {
    std::vector<int> starts;
    Split(starts);
    return static_cast<int>(starts.size());
}

AnsiString& TRichEditStrings::Get(int index) {
    std::vector<int> starts;
    const std::u16string text = Split(starts);
    if (index < 0 || index >= static_cast<int>(starts.size())) {
        throw EStringListError(AnsiString::Format("List index out of bounds (%d)", index));
    }
    const auto from = static_cast<size_t>(starts[static_cast<size_t>(index)]);
    const size_t cr = text.find(u'\r', from);
    const size_t to = cr == std::u16string::npos ? text.size() : cr;
    // The line's bytes in the coding the window answers 8-bit text in.
    std::string bytes(3 * (to - from) + 1, '\0');
    TEXTRANGEA range{CHARRANGE{static_cast<LONG>(from), static_cast<LONG>(to)}, bytes.data()};
    const auto got = static_cast<size_t>(
        SendMessageA(owner_->GetHandle(), EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&range)));
    bytes.resize(std::min(got, bytes.size() - 1));
    AnsiString& out = handedOut_[nextOut_];
    nextOut_ = (nextOut_ + 1) % handedOut_.size();
    out = AnsiString(bytes.c_str());
    return out;
}

int TRichEditStrings::InsertAt(const std::u16string& text, const std::vector<int>& starts,
                               int index, const AnsiString& s) {
    const int count = static_cast<int>(starts.size());
    if (index < 0 || index > count || !owner_->HandleAllocated()) {
        throw EStringListError(AnsiString::Format("List index out of bounds (%d)", index));
    }
    const HWND hwnd = owner_->GetHandle();
    const int length = static_cast<int>(text.size());
    if (index < count) {
        Select(hwnd, starts[static_cast<size_t>(index)], starts[static_cast<size_t>(index)]);
        SendMessageA(hwnd, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>((s + "\r\n").c_str()));
    } else if (length == 0 || text.back() == u'\r') {
        // The empty paragraph at the end takes the line.
        Select(hwnd, length, length);
        SendMessageA(hwnd, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>((s + "\r\n").c_str()));
    } else {
        Select(hwnd, length, length);
        SendMessageA(hwnd, EM_REPLACESEL, 0,
                     reinterpret_cast<LPARAM>((AnsiString("\r\n") + s).c_str()));
    }
    return index;
}

void TRichEditStrings::Insert(int index, const AnsiString& s) {
    std::vector<int> starts;
    const std::u16string text = Split(starts);
    InsertAt(text, starts, index, s);
}

int TRichEditStrings::Add(const AnsiString& s) {
    std::vector<int> starts;
    const std::u16string text = Split(starts);
    return InsertAt(text, starts, static_cast<int>(starts.size()), s);
}

void TRichEditStrings::Delete(int index) {
    std::vector<int> starts;
    const std::u16string text = Split(starts);
    if (index < 0 || index >= static_cast<int>(starts.size())) {
        throw EStringListError(AnsiString::Format("List index out of bounds (%d)", index));
    }
    const HWND hwnd = owner_->GetHandle();
    const int length = static_cast<int>(text.size());
    int from = starts[static_cast<size_t>(index)];
    const size_t cr = text.find(u'\r', static_cast<size_t>(from));
    int to = length;
    if (cr != std::u16string::npos) {
        to = static_cast<int>(cr) + 1; // the line with its break
    } else if (from > 0) {
        from -= 1; // the last line takes the break before it
    }
    Select(hwnd, from, to);
    SendMessageA(hwnd, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(""));
}

namespace {

// The stream callbacks: the cookie is the TStream. A failing stream stops
// the transfer with its error kept in the record.
DWORD ReadFromStream(ULONG_PTR cookie, BYTE* buffer, LONG size, LONG* done) {
    try {
        *done = reinterpret_cast<TStream*>(cookie)->Read(buffer, size);
        return 0;
    } catch (...) {
        *done = 0;
        return 1;
    }
}

DWORD WriteToStream(ULONG_PTR cookie, BYTE* buffer, LONG size, LONG* done) {
    try {
        reinterpret_cast<TStream*>(cookie)->WriteBuffer(buffer, size);
        *done = size;
        return 0;
    } catch (...) {
        *done = 0;
        return 1;
    }
}

} // namespace

void TRichEditStrings::SaveToStream(TStream* stream) const {
    owner_->HandleNeeded();
    if (!owner_->HandleAllocated()) {
        return;
    }
    EDITSTREAM es{reinterpret_cast<ULONG_PTR>(stream), 0, WriteToStream};
    SendMessageA(owner_->GetHandle(), EM_STREAMOUT, owner_->GetPlainText() ? SF_TEXT : SF_RTF,
                 reinterpret_cast<LPARAM>(&es));
    if (es.dwError != 0) {
        throw EWriteError("Stream write error");
    }
}

void TRichEditStrings::LoadFromStream(TStream* stream) {
    owner_->HandleNeeded();
    if (!owner_->HandleAllocated()) {
        return;
    }
    EDITSTREAM es{reinterpret_cast<ULONG_PTR>(stream), 0, ReadFromStream};
    SendMessageA(owner_->GetHandle(), EM_STREAMIN, owner_->GetPlainText() ? SF_TEXT : SF_RTF,
                 reinterpret_cast<LPARAM>(&es));
    if (es.dwError != 0) {
        throw EReadError("Stream read error");
    }
}

void TRichEditStrings::Clear() {
    owner_->HandleNeeded();
    if (owner_->HandleAllocated()) {
        SendMessageA(owner_->GetHandle(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(""));
    }
}

// ---------------------------------------------------------------------------
// TCustomRichEdit

TCustomRichEdit::TCustomRichEdit(TComponent* owner)
    : TWinControl(owner), selAttributes_(std::make_unique<TTextAttributes>(this, atSelected)),
      defAttributes_(std::make_unique<TTextAttributes>(this, atDefaultText)),
      paragraph_(std::make_unique<TParaAttributes>(this)),
      lines_(std::make_unique<TRichEditStrings>(this)) {
    ControlStyle = TControlStyle{csClickEvents, csSetCaption, csDoubleClicks};
    SetBounds(left_, top_, 185, 89);
    SetColor(clWindow);
    SetParentColor(false);
    tabStop_ = true;
}

TCustomRichEdit::~TCustomRichEdit() = default;

void TCustomRichEdit::CreateParams(TCreateParams& params) {
    TWinControl::CreateParams(params);
    CreateSubClass(params, RICHEDIT_CLASSA);
    params.Style |= ES_MULTILINE | ES_WANTRETURN | ES_NOHIDESEL;
    if (scrollBars_ == ssVertical || scrollBars_ == ssBoth) {
        params.Style |= WS_VSCROLL;
    }
    if (scrollBars_ == ssHorizontal || scrollBars_ == ssBoth) {
        params.Style |= WS_HSCROLL;
    }
    if (!wordWrap_) {
        params.Style |= ES_AUTOHSCROLL;
    }
    params.Style |= ES_AUTOVSCROLL;
    if (readOnly_) {
        params.Style |= ES_READONLY;
    }
    if (borderStyle_ == bsSingle) {
        params.ExStyle |= WS_EX_CLIENTEDGE;
    }
}

void TCustomRichEdit::CreateWnd() {
    TWinControl::CreateWnd();
    if (handle_ == nullptr) {
        return;
    }
    SendMessageA(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(font_->GetHandle()), 0);
    SendMessageA(handle_, EM_SETBKGNDCOLOR, 0, static_cast<LPARAM>(ColorToRGB(color_)));
    SendMessageA(handle_, EM_SETTARGETDEVICE, 0, wordWrap_ ? 0 : 1);
    SendMessageA(handle_, EM_SETEVENTMASK, 0,
                 static_cast<LPARAM>(ENM_CHANGE | ENM_SELCHANGE | ENM_REQUESTRESIZE));
    SendMessageA(handle_, EM_EXLIMITTEXT, 0, maxLength_);
}

void TCustomRichEdit::SetMaxLength(int value) {
    maxLength_ = std::max(0, value);
    if (handle_ != nullptr) {
        SendMessageA(handle_, EM_EXLIMITTEXT, 0, maxLength_);
    }
}

void TCustomRichEdit::SetWordWrap(bool value) {
    wordWrap_ = value;
    if (handle_ != nullptr) {
        SendMessageA(handle_, EM_SETTARGETDEVICE, 0, value ? 0 : 1);
    }
}

void TCustomRichEdit::SetScrollBars(TScrollStyle value) {
    if (scrollBars_ != value) {
        scrollBars_ = value;
        RecreateWnd();
    }
}

void TCustomRichEdit::SetReadOnly(bool value) {
    readOnly_ = value;
    if (handle_ != nullptr) {
        SendMessageA(handle_, EM_SETREADONLY, value ? TRUE : FALSE, 0);
    }
}

void TCustomRichEdit::SetBorderStyle(TBorderStyle value) {
    if (borderStyle_ != value) {
        borderStyle_ = value;
        RecreateWnd();
    }
}

int TCustomRichEdit::GetSelStart() {
    CHARRANGE cr{0, 0};
    SendMessageA(GetHandle(), EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&cr));
    return cr.cpMin;
}

void TCustomRichEdit::SetSelStart(int value) {
    Select(GetHandle(), value, value);
}

int TCustomRichEdit::GetSelLength() {
    CHARRANGE cr{0, 0};
    SendMessageA(GetHandle(), EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&cr));
    return cr.cpMax - cr.cpMin;
}

void TCustomRichEdit::SetSelLength(int value) {
    const int start = GetSelStart();
    Select(GetHandle(), start, start + value);
}

AnsiString TCustomRichEdit::GetSelText() {
    const HWND hwnd = GetHandle();
    CHARRANGE cr{0, 0};
    SendMessageA(hwnd, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&cr));
    // A character takes at most three bytes.
    std::string bytes(3 * static_cast<size_t>(std::max(0, cr.cpMax - cr.cpMin)) + 1, '\0');
    SendMessageA(hwnd, EM_GETSELTEXT, 0, reinterpret_cast<LPARAM>(bytes.data()));
    return AnsiString(bytes.c_str());
}

void TCustomRichEdit::SetSelText(const AnsiString& value) {
    SendMessageA(GetHandle(), EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(value.c_str()));
}

void TCustomRichEdit::SelectAll() {
    Select(GetHandle(), 0, -1);
}

void TCustomRichEdit::Clear() {
    lines_->Clear();
}

int TCustomRichEdit::GetTextLen() {
    GETTEXTLENGTHEX gl{GTL_USECRLF, CP_UNICODE};
    return static_cast<int>(
        SendMessageA(GetHandle(), EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&gl), 0));
}

namespace {

// The search messages' flags for the class library's search options; the
// class library always searches forwards.
WPARAM FindFlags(TSearchTypes options) {
    WPARAM flags = FR_DOWN;
    if (options.Contains(stWholeWord)) {
        flags |= FR_WHOLEWORD;
    }
    if (options.Contains(stMatchCase)) {
        flags |= FR_MATCHCASE;
    }
    return flags;
}

} // namespace

int TCustomRichEdit::FindText(const AnsiString& searchStr, int startPos, int length,
                              TSearchTypes options) {
    FINDTEXTA ft{};
    ft.chrg.cpMin = startPos;
    ft.chrg.cpMax = length < 0 ? -1 : startPos + length;
    ft.lpstrText = searchStr.c_str();
    const WPARAM flags = FindFlags(options);
    return static_cast<int>(
        SendMessageA(GetHandle(), EM_FINDTEXT, flags, reinterpret_cast<LPARAM>(&ft)));
}

int TCustomRichEdit::FindText(const WideString& searchStr, int startPos, int length,
                              TSearchTypes options) {
    FINDTEXTEXW ft{};
    ft.chrg.cpMin = startPos;
    ft.chrg.cpMax = length < 0 ? -1 : startPos + length;
    ft.lpstrText = searchStr.c_bstr();
    const WPARAM flags = FindFlags(options);
    return static_cast<int>(
        SendMessageA(GetHandle(), EM_FINDTEXTEXW, flags, reinterpret_cast<LPARAM>(&ft)));
}

void TCustomRichEdit::CopyToClipboard() {
    SendMessageA(GetHandle(), WM_COPY, 0, 0);
}

void TCustomRichEdit::CutToClipboard() {
    SendMessageA(GetHandle(), WM_CUT, 0, 0);
}

void TCustomRichEdit::PasteFromClipboard() {
    SendMessageA(GetHandle(), WM_PASTE, 0, 0);
}

void TCustomRichEdit::Undo() {
    SendMessageA(GetHandle(), EM_UNDO, 0, 0);
}

bool TCustomRichEdit::CanUndo() {
    return SendMessageA(GetHandle(), EM_CANUNDO, 0, 0) != 0;
}

bool TCustomRichEdit::IsComposing() {
    IMECOMPTEXT ict{0, ICT_RESULTREADSTR};
    return SendMessageA(GetHandle(), EM_GETIMECOMPTEXT, reinterpret_cast<WPARAM>(&ict), 0) > 0;
}

void TCustomRichEdit::Change() {
    if (OnChange) {
        OnChange(this);
    }
}

void TCustomRichEdit::SelectionChange() {
    if (OnSelectionChange) {
        OnSelectionChange(this);
    }
}

void TCustomRichEdit::RequestSize(const TRect& rect) {
    if (OnResizeRequest) {
        OnResizeRequest(this, rect);
    }
}

void TCustomRichEdit::Dispatch(TMessage& message) {
    switch (message.Msg) {
    case CN_COMMAND:
        if (HIWORD(message.WParam) == EN_CHANGE) {
            Changed();
            Change();
            return;
        }
        break;
    case CN_NOTIFY: {
        const auto* hdr = reinterpret_cast<const NMHDR*>(message.LParam);
        if (hdr != nullptr && hdr->code == EN_SELCHANGE) {
            SelectionChange();
            return;
        }
        if (hdr != nullptr && hdr->code == EN_REQUESTRESIZE) {
            const RECT& r = reinterpret_cast<const REQRESIZE*>(message.LParam)->rc;
            RequestSize(TRect(r.Left, r.Top, r.Right, r.Bottom));
            return;
        }
        break;
    }
    case CM_COLORCHANGED:
        if (handle_ != nullptr) {
            SendMessageA(handle_, EM_SETBKGNDCOLOR, 0, static_cast<LPARAM>(ColorToRGB(color_)));
        }
        break;
    case CM_FONTCHANGED:
        if (handle_ != nullptr) {
            SendMessageA(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(font_->GetHandle()), 0);
        }
        break;
    default:
        break;
    }
    TWinControl::Dispatch(message);
}
