// Clipboard exchange of cells: the text form, and the copy and paste of a
// cell, of the selection and of the grid.
#include "ZuroRovaClipboard.h"

#include "ZuroRovaSelection.h"
#include "ZuroRovaValues.h"
#include "ZuroRova_p.h"

#include "platform/gui/classlib/Graphics.h"
#include "platform/rtl/GlobalMemory.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>

namespace {

// Positions a paste may reach: the largest count the grid takes, less one.
constexpr int64_t kLastPastePosition = 134217724;

// Holds the grid's update lock and gives it back on every exit.
class TControlsDisabled {
public:
    explicit TControlsDisabled(TZuroRova* grid) : grid_(grid) {
        const int before = grid->GetUpdateCount();
        held_ = grid->DisableControls() != before;
    }
    ~TControlsDisabled() {
        if (held_) {
            grid_->EnableControls();
        }
    }
    TControlsDisabled(const TControlsDisabled&) = delete;
    TControlsDisabled& operator=(const TControlsDisabled&) = delete;

private:
    TZuroRova* grid_;
    bool held_ = false;
};

// Holds the clipboard open.
class TClipboardSession {
public:
    TClipboardSession() { Clipboard()->Open(); }
    ~TClipboardSession() { Clipboard()->Close(); }
    TClipboardSession(const TClipboardSession&) = delete;
    TClipboardSession& operator=(const TClipboardSession&) = delete;
};

bool HasTextFormat() {
    return Clipboard()->HasFormat(CF_TEXT) || Clipboard()->HasFormat(CF_UNICODETEXT);
}

bool HasPictureFormat() {
    return Clipboard()->HasFormat(CF_BITMAP);
}

std::u16string_view CutAtNul(std::u16string_view text) {
    const std::size_t nul = text.find(u'\0');
    return nul == std::u16string_view::npos ? text : text.substr(0, nul);
}

// Where a quoted field that opens at `open` closes; npos when it never does.
std::size_t ClosingQuote(std::u16string_view text, std::size_t open) {
    for (std::size_t i = open + 1; i < text.size(); ++i) {
        if (text[i] == u'"') {
            if (i + 1 < text.size() && text[i + 1] == u'"') {
                ++i;
                continue;
            }
            return i;
        }
    }
    return std::u16string_view::npos;
}

} // namespace

void NormalizeLineBreaks(WideString& text) {
    const std::u16string_view v = text.view();
    std::u16string out;
    out.reserve(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) {
        const char16_t c = v[i];
        if (c == u'\r') {
            out += u"\r\n";
            if (i + 1 < v.size() && v[i + 1] == u'\n') {
                ++i;
            }
        } else if (c == u'\n') {
            out += u"\r\n";
        } else {
            out += c;
        }
    }
    text = WideString(std::move(out));
}

WideString TrimWide(const WideString& text) {
    const std::u16string_view v = text.view();
    std::size_t first = 0;
    std::size_t last = v.size();
    while (first < last && v[first] < 33) {
        ++first;
    }
    while (last > first && v[last - 1] < 33) {
        --last;
    }
    return WideString(v.substr(first, last - first));
}

void WideTextToVariant(Variant& value, const WideString& text) {
    if (text.IsEmpty()) {
        value = Variant();
        return;
    }
    WideString normalized = text;
    NormalizeLineBreaks(normalized);
    value = Variant(normalized);
}

WideString GetClipboardWideText() {
    WideString result;
    TClipboard* clipboard = Clipboard();
    TClipboardSession session;
    if (clipboard->HasFormat(CF_UNICODETEXT)) {
        if (HGLOBAL handle = clipboard->GetAsHandle(CF_UNICODETEXT)) {
            const std::size_t units = GlobalSize(handle) / sizeof(char16_t);
            if (const void* data = GlobalLock(handle)) {
                std::u16string text(units, u'\0');
                if (units > 0) {
                    std::memcpy(text.data(), data, units * sizeof(char16_t));
                }
                GlobalUnlock(handle);
                result = WideString(CutAtNul(text));
            }
        }
    }
    if (result.IsEmpty()) {
        const AnsiString ansi = clipboard->GetAsText();
        const std::string& bytes = ansi.std_str();
        result = AnsiToWide(AnsiString(bytes.substr(0, bytes.find('\0'))));
    }
    return result;
}

void SetClipboardBuffer(UINT format, const void* data, std::size_t size) {
    TClipboardSession session;
    HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE, size);
    if (handle == nullptr) {
        throw std::bad_alloc();
    }
    try {
        if (size > 0) {
            void* target = GlobalLock(handle);
            if (target == nullptr) {
                throw std::bad_alloc();
            }
            std::memcpy(target, data, size);
            GlobalUnlock(handle);
        }
    } catch (...) {
        GlobalFree(handle);
        throw;
    }
    // The clipboard takes the block over.
    Clipboard()->SetAsHandle(format, handle);
}

void SetClipboardWideText(const WideString& text) {
    TClipboardSession session;
    Clipboard()->SetAsText(WideToAnsi(text));
    std::u16string units = text.u16();
    units += u'\0';
    SetClipboardBuffer(CF_UNICODETEXT, units.data(), units.size() * sizeof(char16_t));
}

WideString ClipboardTextField(const WideString& plainText) {
    const std::u16string_view v = plainText.view();
    if (v.find(u"\r\n") == std::u16string_view::npos) {
        return plainText;
    }
    std::u16string joined;
    joined.reserve(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (v[i] == u'\r' && i + 1 < v.size() && v[i + 1] == u'\n') {
            continue;
        }
        joined += v[i];
    }
    return QuoteWide(WideString(std::move(joined)));
}

WideString ClipboardTextToRead(const WideString& text) {
    const std::u16string_view v = CutAtNul(text.view());
    if (v.find(u'\r') != std::u16string_view::npos) {
        return WideString(v);
    }
    std::u16string out;
    out.reserve(v.size() + v.size() / 8);
    bool fieldStart = true;
    // After a quote that never closes no later one can open a quoted field
    // that closes, as far as the lines go: the rest is read unquoted.
    bool quotesClose = true;
    for (std::size_t i = 0; i < v.size(); ++i) {
        const char16_t c = v[i];
        if (fieldStart && c == u'"' && quotesClose) {
            const std::size_t close = ClosingQuote(v, i);
            if (close != std::u16string_view::npos) {
                out.append(v.substr(i, close - i + 1));
                i = close;
                fieldStart = false;
                continue;
            }
            quotesClose = false;
        }
        if (c == u'\n') {
            out += u"\r\n";
            fieldStart = true;
        } else {
            out += c;
            fieldStart = c == u'\t';
        }
    }
    return WideString(std::move(out));
}

bool ClipboardTextIsSingleValue(const WideString& text) {
    const std::u16string_view v = text.view();
    const std::size_t tab = v.find(u'\t');
    if (tab != std::u16string_view::npos && tab + 1 != v.size()) {
        return false;
    }
    const std::size_t crlf = v.find(u"\r\n");
    return crlf == std::u16string_view::npos || crlf + 2 == v.size();
}

bool IsWholeQuotedText(std::u16string_view text) {
    return text.size() >= 2 && text.front() == u'"' && ClosingQuote(text, 0) == text.size() - 1;
}

WideString ClipboardSingleValue(const WideString& text) {
    std::u16string_view v = text.view();
    if (!v.empty() && v.back() == u'\t') {
        v.remove_suffix(1);
    } else if (v.size() >= 2 && v.substr(v.size() - 2) == u"\r\n") {
        v.remove_suffix(2);
    }
    if (IsWholeQuotedText(v)) {
        return DequoteWide(WideString(v));
    }
    return WideString(v);
}

std::vector<TZuroRovaClipboardField> SplitClipboardText(const WideString& text) {
    std::vector<TZuroRovaClipboardField> fields;
    const std::u16string_view v = text.view();
    int64_t col = 0;
    int64_t row = 0;
    std::size_t start = 0;
    const auto take = [&](std::size_t end) {
        const std::u16string_view field = v.substr(start, end - start);
        if (field.find(u'\n') != std::u16string_view::npos && IsWholeQuotedText(field)) {
            fields.push_back({col, row, DequoteWide(WideString(field))});
        } else {
            fields.push_back({col, row, WideString(field)});
        }
    };
    std::size_t i = 0;
    while (i < v.size()) {
        if (v[i] == u'\t') {
            take(i);
            ++col;
            start = ++i;
        } else if (v[i] == u'\r' && i + 1 < v.size() && v[i + 1] == u'\n') {
            take(i);
            ++row;
            col = 0;
            i += 2;
            start = i;
        } else {
            ++i;
        }
    }
    if (start < v.size()) {
        take(v.size());
    }
    return fields;
}

// ---------------------------------------------------------------------------
// A cell

bool TZuroRovaCell::DoPasteText(WideString& text) {
    TZuroRova* grid = GetGrid();
    bool canPaste = !GetReadOnly();
    grid->PastePlainText(GetStartCol(), GetStartRow(), text, canPaste);
    if (!canPaste) {
        return false;
    }
    Variant value;
    if (GetFormat() == WideString(u"@")) {
        value = Variant(text);
    } else {
        StrToCellValue(value, text, -1, false);
    }
    if (TPicture* picture = ReadFPicture()) {
        picture->SetGraphic(nullptr);
    }
    WriteFFormula(WideString());
    grid->AssignCellValue(this, value, true);
    return true;
}

bool TZuroRovaCell::DoPasteGraphic(const TGraphic* graphic) {
    TZuroRova* grid = GetGrid();
    bool canPaste = !GetReadOnly();
    grid->PasteGraphics(GetStartCol(), GetStartRow(), const_cast<TGraphic*>(graphic), canPaste);
    if (!canPaste) {
        return false;
    }
    WriteFFormula(WideString());
    grid->AssignCellValue(this, Variant(), true);
    SetGraphic(graphic);
    return true;
}

bool TZuroRovaCell::CopyToClipboard() {
    TZuroRova* grid = GetGrid();
    grid->StartCopy();
    try {
        TClipboardSession session;
        SetClipboardWideText(ClipboardTextField(GetPlainText()));
        if (TGraphic* graphic = GetGraphic()) {
            if (auto* bitmap = dynamic_cast<TBitmap*>(graphic)) {
                Clipboard()->Assign(bitmap);
            }
        }
    } catch (...) {
        grid->EndCopy();
        throw;
    }
    grid->EndCopy();
    return true;
}

bool TZuroRovaCell::PasteFromClipboard() {
    TZuroRova* grid = GetGrid();
    if (HasTextFormat()) {
        if (grid->CheckEditorMode()) {
            return false;
        }
        grid->StartPaste();
        WideString text = ClipboardSingleValue(ClipboardTextToRead(GetClipboardWideText()));
        const bool pasted = DoPasteText(text);
        if (pasted) {
            ResizeOrInvalidate();
        }
        grid->EndPaste();
        grid->CheckAlwaysShowEditor();
        return pasted;
    }
    if (HasPictureFormat()) {
        if (grid->CheckEditorMode()) {
            return false;
        }
        TBitmap bitmap;
        try {
            bitmap.Assign(Clipboard());
        } catch (const std::exception&) {
            grid->CheckAlwaysShowEditor();
            return false;
        }
        grid->StartPaste();
        const bool pasted = DoPasteGraphic(&bitmap);
        grid->EndPaste();
        grid->CheckAlwaysShowEditor();
        return pasted;
    }
    return false;
}

// ---------------------------------------------------------------------------
// The selection

bool TZuroRovaSelection::CopyToClipboard() {
    TZuroRovaCell* single = nullptr;
    bool empty = false;
    if (IsSingleCell(single, empty) && single) {
        return single->CopyToClipboard();
    }
    if (IsEmpty() || FGrid->CheckEditorMode()) {
        return false;
    }
    const TZuroRovaGridRect r = GetRect();
    std::u16string text;
    for (int row = r.Top; row <= r.Bottom; ++row) {
        if (row > r.Top) {
            text += u"\r\n";
        }
        for (int col = r.Left; col <= r.Right; ++col) {
            if (col > r.Left) {
                text += u'\t';
            }
            if (!IsCoordSelected(col, row)) {
                continue;
            }
            const TZuroRovaCell* cell = FGrid->ReadCell(col, row);
            if (cell && cell->GetStartCol() == col && cell->GetStartRow() == row) {
                text += ClipboardTextField(cell->GetPlainText()).view();
            }
        }
    }
    FGrid->StartCopy();
    SetClipboardWideText(WideString(std::move(text)));
    FGrid->EndCopy();
    FGrid->CheckAlwaysShowEditor();
    return true;
}

bool TZuroRovaSelection::PasteFromClipboard() {
    TZuroRovaCell* single = nullptr;
    bool empty = false;
    if (IsSingleCell(single, empty) && single) {
        return single->PasteFromClipboard();
    }
    if (IsEmpty()) {
        return false;
    }
    WideString text;
    bool severalFields = !HasTextFormat();
    if (!severalFields) {
        text = ClipboardTextToRead(GetClipboardWideText());
        severalFields = !ClipboardTextIsSingleValue(text);
    }
    bool pasted = false;
    if (severalFields) {
        if (!HasPictureFormat() || FGrid->CheckEditorMode()) {
            return false;
        }
        TBitmap bitmap;
        try {
            bitmap.Assign(Clipboard());
        } catch (const std::exception&) {
            FGrid->CheckAlwaysShowEditor();
            return false;
        }
        TZuroRovaCellList list;
        CollectCells(list);
        for (TZuroRovaCell* cell : list.LockList()) {
            pasted = cell->DoPasteGraphic(&bitmap) || pasted;
        }
        list.UnlockList();
    } else {
        if (FGrid->CheckEditorMode()) {
            return false;
        }
        const WideString value = ClipboardSingleValue(text);
        TZuroRovaCellList list;
        CollectCells(list);
        std::set<int> rows;
        for (TZuroRovaCell* cell : list.LockList()) {
            WideString field = value;
            if (cell->DoPasteText(field)) {
                pasted = true;
                rows.insert(cell->GetStartRow());
            }
        }
        list.UnlockList();
        if (pasted) {
            bool resized = false;
            for (const int row : rows) {
                if (row >= 0) {
                    resized = FGrid->CheckedResizeRow(row) || resized;
                }
            }
            if (!resized) {
                InvalidateCells();
            }
        }
    }
    FGrid->CheckAlwaysShowEditor();
    return pasted;
}

// ---------------------------------------------------------------------------
// The grid

bool TZuroRova::PasteTextBlock(const WideString& text) {
    if (CheckEditorMode()) {
        return false;
    }
    StartPaste();
    const int64_t startCol = ColumnAbsoluteNumber(GetCol());
    const int64_t startRow = RowAbsoluteNumber(GetRow());
    bool result = true;
    int64_t lastRow = startRow;
    try {
        std::vector<TZuroRovaClipboardField> fields = SplitClipboardText(text);
        const bool addCols = (Options & pgoAddColsOnPaste) != 0;
        const bool addRows = (Options & pgoAddRowsOnPaste) != 0;
        const int64_t colCount = GetAbsoluteColCount();
        const int64_t rowCount = GetAbsoluteRowCount();
        // Kept targets first, so that the counts grow once to what they need.
        int64_t needCols = colCount;
        int64_t needRows = rowCount;
        std::size_t kept = 0;
        for (std::size_t i = 0; i < fields.size(); ++i) {
            TZuroRovaClipboardField& field = fields[i];
            field.Col += startCol;
            field.Row += startRow;
            if (field.Col < 0 || field.Col > kLastPastePosition || field.Row < 0 ||
                field.Row > kLastPastePosition || (field.Col >= colCount && !addCols) ||
                (field.Row >= rowCount && !addRows)) {
                continue;
            }
            needCols = std::max(needCols, field.Col + 1);
            needRows = std::max(needRows, field.Row + 1);
            if (kept != i) {
                fields[kept] = std::move(field);
            }
            ++kept;
        }
        fields.resize(kept);
        TControlsDisabled locked(this);
        if (needCols > colCount) {
            SetColCount(static_cast<int>(GetColCount() + (needCols - colCount)));
        }
        if (needRows > rowCount) {
            SetRowCount(static_cast<int>(GetRowCount() + (needRows - rowCount)));
        }
        for (TZuroRovaClipboardField& field : fields) {
            TZuroRovaCell* cell =
                GetAbsoluteCells(static_cast<int32_t>(field.Col), static_cast<int32_t>(field.Row));
            // A merged cell covering the target is parted and takes the
            // field at its own position.
            if (cell->GetMerged()) {
                cell->Unmerge();
            }
            if (cell->DoPasteText(field.Text)) {
                lastRow = std::max(lastRow, field.Row);
            } else {
                result = false;
            }
        }
    } catch (...) {
        EndPaste();
        CheckAlwaysShowEditor();
        throw;
    }
    bool resized = false;
    const int first = RowVisibleNumber(static_cast<int32_t>(startRow));
    const int last = RowVisibleNumber(static_cast<int32_t>(lastRow));
    if (first >= 0 && last >= first) {
        for (int row = first; row <= last; ++row) {
            resized = CheckedResizeRow(row) || resized;
        }
    }
    if (!resized) {
        Invalidate();
    }
    EndPaste();
    CheckAlwaysShowEditor();
    return result;
}

bool TZuroRova::PasteFromClipboard() {
    BeforePaste();
    if (HasTextFormat()) {
        const WideString text = ClipboardTextToRead(GetClipboardWideText());
        if (ClipboardTextIsSingleValue(text)) {
            return GetCellSelection()->PasteFromClipboard();
        }
        return PasteTextBlock(text);
    }
    if (HasPictureFormat()) {
        return GetCellSelection()->PasteFromClipboard();
    }
    return false;
}

bool TZuroRova::CopyToClipboard() {
    if (CheckEditorMode()) {
        return false;
    }
    const int h = GetSpreadsheetHeaders() ? 1 : 0;
    if (GetColCount() <= h || GetRowCount() <= h) {
        CheckAlwaysShowEditor();
        return false;
    }
    bool result = false;
    try {
        TZuroRovaSelection all(this, TZuroRovaGridRect{h, h, GetColCount() - 1, GetRowCount() - 1});
        result = all.CopyToClipboard();
    } catch (...) {
        CheckAlwaysShowEditor();
        throw;
    }
    CheckAlwaysShowEditor();
    return result;
}

bool TZuroRova::LoadFromStrings(TStrings* strings) {
    if (CheckEditorMode() || strings == nullptr) {
        return false;
    }
    const int h = GetSpreadsheetHeaders() ? 1 : 0;
    {
        TControlsDisabled locked(this);
        const int64_t lines = strings->Count();
        const int64_t wanted = std::min<int64_t>(lines + h, kLastPastePosition + 1);
        if (wanted > GetRowCount()) {
            SetRowCount(static_cast<int>(wanted));
        }
        for (int64_t n = 0; n < lines && n + h <= kLastPastePosition; ++n) {
            const WideString line = AnsiToWide(strings->Get(static_cast<int>(n)));
            const std::u16string_view v = line.view();
            std::size_t start = 0;
            int64_t i = -1;
            while (start < v.size()) {
                ++i;
                if (i + h > kLastPastePosition) {
                    break;
                }
                if (GetColCount() - h < i + 1) {
                    SetColCount(GetColCount() + 1);
                }
                std::size_t tab = v.find(u'\t', start);
                if (tab == std::u16string_view::npos) {
                    tab = v.size();
                }
                const WideString field(v.substr(start, tab - start));
                TZuroRovaCell* cell =
                    GetCells(static_cast<int32_t>(i + h), static_cast<int32_t>(n + h));
                cell->WriteFFormula(WideString());
                if (cell->GetFormat() == WideString(u"@")) {
                    AssignVariantValue(cell->Value, Variant(field));
                } else {
                    StrToCellValue(cell->Value, field, -1, false);
                }
                start = tab + 1;
            }
        }
        RecalculateFormulas(nullptr);
    }
    return true;
}
