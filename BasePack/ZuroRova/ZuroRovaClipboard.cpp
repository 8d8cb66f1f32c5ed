// Clipboard exchange of cells: the text form, and the copy and paste of a
// cell, of the selection and of the grid.
#include "ZuroRovaClipboard.h"
#include "ZuroRovaCalc.h"

#include "ZuroRovaA1.h"
#include "ZuroRovaSelection.h"
#include "ZuroRovaValues.h"
#include "ZuroRova_p.h"

#include "platform/gui/Graphics.h"
#include "platform/rtl/Filer.h"
#include "platform/rtl/GlobalMemory.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <unordered_set>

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

bool LineBreaksNormal(std::u16string_view v) {
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (v[i] == u'\r') {
            if (i + 1 >= v.size() || v[i + 1] != u'\n') {
                return false;
            }
            ++i;
        } else if (v[i] == u'\n') {
            return false;
        }
    }
    return true;
}

void NormalizeLineBreaks(WideString& text) {
    const std::u16string_view v = text.view();
    // Mostly every break is CR LF already (a text read from a file or
    // stored before): such a text is kept rather than copied, which for
    // one huge cell would take its size again.
    if (LineBreaksNormal(v)) {
        return;
    }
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

// Puts a snapshot, the text and a bitmap in one clipboard session.
void PutCellOnClipboard(TZuroRovaCell* cell, TZuroRovaClipboardCell* snapshot) {
    TClipboardSession session;
    Clipboard()->SetComponent(snapshot);
    SetClipboardWideText(ClipboardTextField(cell->GetPlainText()));
    if (auto* bitmap = dynamic_cast<TBitmap*>(cell->GetGraphic())) {
        if (!bitmap->GetEmpty()) {
            Clipboard()->Assign(bitmap);
        }
    }
}

bool TZuroRovaCell::CopyToClipboard() {
    TZuroRova* grid = GetGrid();
    TZuroRovaClipboardCell snapshot(nullptr);
    CellToClipboardCell(this, &snapshot);
    grid->StartCopy();
    try {
        PutCellOnClipboard(this, &snapshot);
    } catch (...) {
        grid->EndCopy();
        throw;
    }
    grid->EndCopy();
    return true;
}

bool TZuroRovaCell::CleanupOnCut() {
    Flags = 0;
    WriteFFormula(WideString());
    // The attached object is the application's, not an attribute: it stays.
    TPersistent* object = GetObject();
    Properties.reset();
    style_ = 0;
    WriteFCalcTag(0);
    if (object) {
        SetObject(object);
    }
    return GetGrid()->AssignCellValue(this, Variant(), true);
}

bool TZuroRovaCell::CutToClipboard() {
    TZuroRova* grid = GetGrid();
    if (grid->CheckEditorMode()) {
        return false;
    }
    bool allow = !GetReadOnly();
    grid->CutCell(this, allow);
    if (!allow) {
        grid->CheckAlwaysShowEditor();
        return false;
    }
    try {
        TZuroRovaClipboardCell snapshot(nullptr);
        CellToClipboardCell(this, &snapshot);
        grid->StartCut();
        PutCellOnClipboard(this, &snapshot);
    } catch (...) {
        grid->CheckAlwaysShowEditor();
        return false;
    }
    const TZuroRovaCellOuterBorder* outer = ReadFOuterBorder();
    const bool hadOuter = outer && (outer->GetWidthLeft() || outer->GetWidthTop() ||
                                    outer->GetWidthRight() || outer->GetWidthBottom());
    if (GetMerged()) {
        Invalidate();
        if (hadOuter) {
            InvalidateAround();
        }
        Unmerge();
    }
    CleanupOnCut();
    const bool resized = ResizeOrInvalidate();
    if (hadOuter && !resized) {
        InvalidateAround();
    }
    grid->CellCut(this);
    grid->EndCut();
    grid->CheckAlwaysShowEditor();
    return true;
}

bool TZuroRovaCell::PasteFromClipboard() {
    TZuroRova* grid = GetGrid();
    if (Clipboard()->HasFormat(ComponentClipboardFormat())) {
        if (grid->CheckEditorMode()) {
            return false;
        }
        if (std::unique_ptr<TComponent> component = ReadClipboardComponent()) {
            auto* snapshot = dynamic_cast<TZuroRovaClipboardCell*>(component.get());
            bool canPaste = false;
            if (snapshot) {
                grid->StartPaste();
                canPaste = !GetReadOnly();
                grid->Paste(GetStartCol(), GetStartRow(), snapshot, canPaste);
                if (canPaste) {
                    CellFromClipboardCell(this, snapshot);
                }
                grid->EndPaste();
            }
            grid->CheckAlwaysShowEditor();
            return canPaste;
        }
    }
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
        } catch (...) {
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
    try {
        TZuroRovaClipboardCells cells(nullptr);
        std::unordered_set<const TZuroRovaCell*> taken;
        const auto add = [&](TZuroRovaCell* cell, int32_t absCol, int32_t absRow) {
            auto* snapshot = new TZuroRovaClipboardCell(&cells);
            if (cell) {
                CellToClipboardCell(cell, snapshot);
            } else {
                PositionToClipboardCell(FGrid, absCol, absRow, snapshot);
            }
            cells.MinCol = std::min(cells.MinCol, snapshot->AbsoluteCol);
            cells.MinRow = std::min(cells.MinRow, snapshot->AbsoluteRow);
        };
        TZuroRovaGridRect r = GetRect();
        if (GetCount() > kPositionLimit) {
            // Too many positions to walk: the existing cells stand for the
            // selection, and the text covers what they cover.
            TZuroRovaGridRect covered{-1, -1, -1, -1};
            for (TZuroRovaCell* cell : SelectedCells()) {
                add(cell, 0, 0);
                const int col = cell->GetStartCol();
                const int row = cell->GetStartRow();
                if (covered.Left < 0) {
                    covered = {col, row, col, row};
                } else {
                    covered = {std::min(covered.Left, col), std::min(covered.Top, row),
                               std::max(covered.Right, col), std::max(covered.Bottom, row)};
                }
            }
            r = covered;
        } else {
            for (int64_t index = 0; index < GetCount(); ++index) {
                int col = -1;
                int row = -1;
                TZuroRovaCell* cell = ReadCell(index, col, row);
                if (cell && !taken.insert(cell).second) {
                    continue;
                }
                add(cell, FGrid->ColumnAbsoluteNumber(col), FGrid->RowAbsoluteNumber(row));
            }
        }
        std::u16string text;
        for (int row = r.Top; row >= 0 && row <= r.Bottom; ++row) {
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
        {
            TClipboardSession session;
            Clipboard()->SetComponent(&cells);
            SetClipboardWideText(WideString(std::move(text)));
        }
    } catch (...) {
        FGrid->CheckAlwaysShowEditor();
        return false;
    }
    FGrid->EndCopy();
    FGrid->CheckAlwaysShowEditor();
    return true;
}

bool TZuroRovaSelection::CutToClipboard() {
    TZuroRovaCell* single = nullptr;
    bool empty = false;
    if (IsSingleCell(single, empty) && single) {
        return single->CutToClipboard();
    }
    if (IsEmpty() || FGrid->CheckEditorMode()) {
        return false;
    }
    std::vector<TZuroRovaCell*> cut;
    bool put = false;
    try {
        TZuroRovaCellList list;
        if (GetCount() > kPositionLimit) {
            for (TZuroRovaCell* cell : SelectedCells()) {
                list.Add(cell);
            }
        } else {
            CollectCells(list);
        }
        if (list.Count() == 0) {
            FGrid->CheckAlwaysShowEditor();
            return false;
        }
        TZuroRovaClipboardCells cells(nullptr);
        FGrid->StartCut();
        const std::vector<TZuroRovaCell*> collected = list.LockList();
        list.UnlockList();
        std::unordered_set<const TZuroRovaCell*> kept;
        for (TZuroRovaCell* cell : collected) {
            bool allow = !cell->GetReadOnly();
            FGrid->CutCell(cell, allow);
            if (!allow) {
                continue;
            }
            cut.push_back(cell);
            kept.insert(cell);
            auto* snapshot = new TZuroRovaClipboardCell(&cells);
            CellToClipboardCell(cell, snapshot);
            cells.MinCol = std::min(cells.MinCol, snapshot->AbsoluteCol);
            cells.MinRow = std::min(cells.MinRow, snapshot->AbsoluteRow);
        }
        if (!cut.empty()) {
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
                    TZuroRovaCell* cell = FGrid->ReadCell(col, row);
                    if (cell && kept.count(cell) && cell->GetStartCol() == col &&
                        cell->GetStartRow() == row) {
                        text += ClipboardTextField(cell->GetPlainText()).view();
                    }
                }
            }
            TClipboardSession session;
            Clipboard()->SetComponent(&cells);
            SetClipboardWideText(WideString(std::move(text)));
            put = true;
        }
    } catch (...) {
        FGrid->CheckAlwaysShowEditor();
        return false;
    }
    for (TZuroRovaCell* cell : cut) {
        if (cell->GetMerged()) {
            cell->Invalidate();
            cell->Unmerge();
        }
        cell->CleanupOnCut();
        cell->ResizeOrInvalidate();
        FGrid->CellCut(cell);
        FGrid->UsedCells->DestroyCell(cell);
    }
    FGrid->EndCut();
    FGrid->CheckAlwaysShowEditor();
    return put;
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
    if (std::unique_ptr<TComponent> component = ReadClipboardComponent()) {
        if (dynamic_cast<TZuroRovaClipboardCell*>(component.get())) {
            component.reset();
            TZuroRovaCellList list;
            CollectCells(list);
            // A snapshot with a span merges, destroying the cells it covers:
            // the cells are found again by their places.
            std::vector<std::pair<int32_t, int32_t>> places;
            for (const TZuroRovaCell* cell : list.LockList()) {
                places.emplace_back(cell->GetAbsoluteCol(), cell->GetAbsoluteRow());
            }
            list.UnlockList();
            bool pasted = false;
            for (const auto& [col, row] : places) {
                pasted = FGrid->GetAbsoluteCells(col, row)->PasteFromClipboard() || pasted;
            }
            return pasted;
        }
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
        } catch (...) {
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

bool TZuroRova::PasteCellsBlock(TZuroRovaClipboardCells* cells) {
    if (CheckEditorMode()) {
        return false;
    }
    StartPaste();
    bool result = false;
    try {
        const int64_t startCol = ColumnAbsoluteNumber(GetCol());
        const int64_t startRow = RowAbsoluteNumber(GetRow());
        const bool addCols = (Options & pgoAddColsOnPaste) != 0;
        const bool addRows = (Options & pgoAddRowsOnPaste) != 0;
        const int64_t colCount = GetAbsoluteColCount();
        const int64_t rowCount = GetAbsoluteRowCount();
        struct TTarget {
            TZuroRovaClipboardCell* Clip;
            int32_t Col;
            int32_t Row;
        };
        std::vector<TTarget> targets;
        int64_t needCols = colCount;
        int64_t needRows = rowCount;
        for (TZuroRovaClipboardCell* clip : cells->Cells()) {
            const int64_t col = int64_t(clip->AbsoluteCol) - cells->MinCol + startCol;
            const int64_t row = int64_t(clip->AbsoluteRow) - cells->MinRow + startRow;
            if (col < 0 || col > kLastPastePosition || row < 0 || row > kLastPastePosition ||
                (col >= colCount && !addCols) || (row >= rowCount && !addRows)) {
                continue;
            }
            needCols = std::max(needCols, col + 1);
            needRows = std::max(needRows, row + 1);
            targets.push_back({clip, static_cast<int32_t>(col), static_cast<int32_t>(row)});
        }
        TControlsDisabled locked(this);
        if (needCols > colCount) {
            SetColCount(static_cast<int>(GetColCount() + (needCols - colCount)));
        }
        if (needRows > rowCount) {
            SetRowCount(static_cast<int>(GetRowCount() + (needRows - rowCount)));
        }
        for (const TTarget& target : targets) {
            TZuroRovaCell* cell = GetAbsoluteCells(target.Col, target.Row);
            bool canPaste = !cell->GetReadOnly();
            Paste(cell->GetStartCol(), cell->GetStartRow(), target.Clip, canPaste);
            if (canPaste) {
                CellFromClipboardCell(cell, target.Clip);
            }
            result = result || canPaste;
        }
    } catch (...) {
        EndPaste();
        CheckAlwaysShowEditor();
        throw;
    }
    EndPaste();
    CheckAlwaysShowEditor();
    return result;
}

bool TZuroRova::PasteFromClipboard() {
    BeforePaste();
    if (std::unique_ptr<TComponent> component = ReadClipboardComponent()) {
        if (dynamic_cast<TZuroRovaClipboardCell*>(component.get())) {
            component.reset();
            return GetCellSelection()->PasteFromClipboard();
        }
        if (auto* cells = dynamic_cast<TZuroRovaClipboardCells*>(component.get())) {
            return PasteCellsBlock(cells);
        }
    }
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

// ---------------------------------------------------------------------------
// Snapshots

namespace {

const char* const kSides[4] = {"Left", "Top", "Right", "Bottom"};
const char* const kSlots[8] = {"Left",    "Top",      "Right",      "Bottom",
                               "TopLeft", "TopRight", "BottomLeft", "BottomRight"};

void DefineInt(TFiler* filer, const char* name, int32_t& field, bool hasData) {
    filer->DefineProperty(
        name, [&field](TReader* r) { field = r->ReadInteger(); },
        [&field](TWriter* w) { w->WriteInteger(field); }, hasData);
}

// An unsigned field of `bits` bits: a value outside is refused.
template <class T> void DefineUnsigned(TFiler* filer, const AnsiString& name, T& field) {
    filer->DefineProperty(
        name,
        [&field](TReader* r) {
            const int32_t v = r->ReadInteger();
            if (v < 0 || static_cast<uint32_t>(v) > std::numeric_limits<T>::max()) {
                throw EReadError("Invalid property value");
            }
            field = static_cast<T>(v);
        },
        [&field](TWriter* w) { w->WriteInteger(field); }, field != 0);
}

void DefineColor(TFiler* filer, const AnsiString& name, TColor& field, TColor defaultValue) {
    filer->DefineProperty(
        name, [&field](TReader* r) { field = static_cast<TColor>(r->ReadInteger()); },
        [&field](TWriter* w) { w->WriteInteger(static_cast<int32_t>(field)); },
        field != defaultValue);
}

// An enumeration of values 0 ... last.
template <class T>
void DefineEnum(TFiler* filer, const char* name, T& field, T defaultValue, int last) {
    filer->DefineProperty(
        name,
        [&field, last](TReader* r) {
            const int32_t v = r->ReadInteger();
            if (v < 0 || v > last) {
                throw EReadError("Invalid property value");
            }
            field = static_cast<T>(v);
        },
        [&field](TWriter* w) { w->WriteInteger(static_cast<int32_t>(field)); },
        field != defaultValue);
}

void DefineBool(TFiler* filer, const char* name, bool& field, bool defaultValue) {
    filer->DefineProperty(
        name, [&field](TReader* r) { field = r->ReadBoolean(); },
        [&field](TWriter* w) { w->WriteBoolean(field); }, field != defaultValue);
}

void DefineWide(TFiler* filer, const char* name, WideString& field) {
    filer->DefineProperty(
        name, [&field](TReader* r) { field = r->ReadWideString(); },
        [&field](TWriter* w) { w->WriteWideString(field); }, true);
}

void DefineVariant(TFiler* filer, const char* name, Variant& field) {
    filer->DefineProperty(
        name, [&field](TReader* r) { field = r->ReadVariant(); },
        [&field](TWriter* w) { w->WriteVariant(field); }, true);
}

// Writes a border's values without a repaint per side.
class TBorderValues : public TZuroRovaCellInnerBorder {
public:
    static void Put(TZuroRovaCellInnerBorder* border, const TColor colors[8],
                    const uint8_t widths[4]) {
        TBorderValues values(border->Cell);
        for (int slot = 0; slot < 8; ++slot) {
            values.StoreColor(slot, colors[slot]);
        }
        for (int side = 0; side < 4; ++side) {
            values.StoreWidth(side, widths[side]);
        }
        border->Assign(&values);
    }

private:
    using TZuroRovaCellInnerBorder::TZuroRovaCellInnerBorder;
};

void TakeBorder(const TZuroRovaCellInnerBorder* border, TColor colors[8], uint8_t widths[4]) {
    const TColor c[8] = {border->GetColorLeft(),       border->GetColorTop(),
                         border->GetColorRight(),      border->GetColorBottom(),
                         border->GetColorTopLeft(),    border->GetColorTopRight(),
                         border->GetColorBottomLeft(), border->GetColorBottomRight()};
    std::copy(std::begin(c), std::end(c), colors);
    const uint8_t w[4] = {border->GetWidthLeft(), border->GetWidthTop(), border->GetWidthRight(),
                          border->GetWidthBottom()};
    std::copy(std::begin(w), std::end(w), widths);
}

struct TRegistered {
    TRegistered() { RegisterZuroRovaClipboardClasses(); }
};
// The grid unit's start registers the snapshot classes for reading.
const TRegistered registered;

// The stored colour code of a colour (0 not set; black as clDefault).
TColor ColorCode(TColor color) {
    if (color == clDefault) {
        return 0;
    }
    return color == 0 ? clDefault : color;
}

} // namespace

TZuroRovaClipboardCell::TZuroRovaClipboardCell(TComponent* owner)
    : TZuroRovaClipboardComponent(owner) {
    std::fill(std::begin(InnerBorderColor), std::end(InnerBorderColor), clNone);
    std::fill(std::begin(OuterBorderColor), std::end(OuterBorderColor), clNone);
}

void TZuroRovaClipboardCell::SetPicture(const TPicture* picture) {
    Picture.SetGraphic(picture ? picture->GetGraphic() : nullptr);
}

void TZuroRovaClipboardCell::DefineProperties(TFiler* filer) {
    TZuroRovaClipboardComponent::DefineProperties(filer);
    DefineInt(filer, "AbsoluteCol", AbsoluteCol, true);
    DefineInt(filer, "AbsoluteRow", AbsoluteRow, true);
    DefineUnsigned(filer, "AddCols", AddCols);
    DefineUnsigned(filer, "AddRows", AddRows);
    filer->DefineObjectProperties("Font", &Font);
    filer->DefineObjectProperties("Picture", &Picture);
    DefineVariant(filer, "Value", Value);
    DefineWide(filer, "Formula", Formula);
    DefineWide(filer, "Format", Format);
    filer->DefineProperty(
        "Hint", [this](TReader* r) { Hint = r->ReadString(); },
        [this](TWriter* w) { w->WriteString(Hint); }, true);
    DefineColor(filer, "Color", Color, clWindow);
    DefineColor(filer, "ButtonColor", ButtonColor, clDefault);
    DefineColor(filer, "SelectedColor", SelectedColor, clDefault);
    DefineColor(filer, "SelectedFontColor", SelectedFontColor, clDefault);
    DefineEnum(filer, "HorizontalAlignment", HorizontalAlignment, haGeneral, haRight);
    DefineEnum(filer, "TextLayout", TextLayout, tlTop, tlBottom);
    DefineEnum(filer, "GraphicAlignment", GraphicAlignment, taLeftJustify, taCenter);
    DefineEnum(filer, "GraphicLayout", GraphicLayout, tlTop, tlBottom);
    DefineUnsigned(filer, "MaxLength", MaxLength);
    DefineBool(filer, "Enabled", Enabled, true);
    DefineBool(filer, "ReadOnly", ReadOnly, false);
    DefineBool(filer, "WordWrap", WordWrap, true);
    DefineBool(filer, "CheckBox", CheckBox, false);
    DefineBool(filer, "CheckBoxChecked", CheckBoxChecked, false);
    DefineEnum(filer, "CheckBoxAlignment", CheckBoxAlignment, taCenter, taCenter);
    DefineBool(filer, "Button", Button, false);
    for (int side = 0; side < 4; ++side) {
        DefineUnsigned(filer, AnsiString("InnerBorderWidth") + kSides[side],
                       InnerBorderWidth[side]);
    }
    for (int side = 0; side < 4; ++side) {
        DefineUnsigned(filer, AnsiString("OuterBorderWidth") + kSides[side],
                       OuterBorderWidth[side]);
    }
    for (int slot = 0; slot < 8; ++slot) {
        DefineColor(filer, AnsiString("InnerBorderColor") + kSlots[slot], InnerBorderColor[slot],
                    clNone);
    }
    for (int slot = 0; slot < 8; ++slot) {
        DefineColor(filer, AnsiString("OuterBorderColor") + kSlots[slot], OuterBorderColor[slot],
                    clNone);
    }
    DefineVariant(filer, "CustomData", CustomData);
}

void TZuroRovaClipboardCells::DefineProperties(TFiler* filer) {
    TZuroRovaClipboardComponent::DefineProperties(filer);
    DefineInt(filer, "MinCol", MinCol, true);
    DefineInt(filer, "MinRow", MinRow, true);
}

void TZuroRovaClipboardCells::GetChildren(const TGetChildProc& proc, TComponent*) {
    for (int i = 0; i < ComponentCount(); ++i) {
        proc(Components(i));
    }
}

std::vector<TZuroRovaClipboardCell*> TZuroRovaClipboardCells::Cells() const {
    std::vector<TZuroRovaClipboardCell*> cells;
    for (int i = 0; i < ComponentCount(); ++i) {
        if (auto* cell = dynamic_cast<TZuroRovaClipboardCell*>(Components(i))) {
            cells.push_back(cell);
        }
    }
    return cells;
}

void RegisterZuroRovaClipboardClasses() {
    RegisterClass("TZuroRovaClipboardCell",
                  [](TComponent* owner) { return new TZuroRovaClipboardCell(owner); });
    RegisterClass("TZuroRovaClipboardCells",
                  [](TComponent* owner) { return new TZuroRovaClipboardCells(owner); });
}

void CellToClipboardCell(TZuroRovaCell* cell, TZuroRovaClipboardCell* clip) {
    clip->AbsoluteCol = cell->GetAbsoluteCol();
    clip->AddCols = cell->AddCols;
    clip->AbsoluteRow = cell->GetAbsoluteRow();
    clip->AddRows = cell->AddRows;
    clip->Value = cell->Value;
    clip->Format = cell->GetFormat();
    clip->HorizontalAlignment = cell->GetHorizontalAlignment();
    clip->WordWrap = cell->GetWordWrap();
    clip->SetFont(&cell->CalcFont());
    clip->Color = cell->GetColor();
    clip->TextLayout = cell->GetTextLayout();
    clip->GraphicAlignment = cell->GetGraphicAlignment();
    clip->GraphicLayout = cell->GetGraphicLayout();
    clip->MaxLength = static_cast<uint16_t>(std::clamp(cell->GetMaxLength(), 0, 65535));
    clip->ReadOnly = cell->GetReadOnly();
    clip->CheckBox = cell->GetCheckBox();
    clip->CheckBoxChecked = cell->GetCheckBoxChecked();
    clip->CheckBoxAlignment = cell->GetCheckBoxAlignment();
    clip->Button = cell->GetButton();
    clip->Enabled = cell->GetEnabled();
    clip->Formula = cell->GetFormula();
    if (!cell->Properties) {
        return;
    }
    const TZuroRovaCellProperties& p = *cell->Properties;
    clip->Hint = p.Hint;
    clip->ButtonColor = p.ButtonColor == 0 ? clDefault : cell->GetButtonColor();
    clip->SelectedColor = p.SelectedColor == 0 ? clDefault : cell->GetSelectedColor();
    clip->SelectedFontColor = p.SelectedFontColor == 0 ? clDefault : cell->GetSelectedFontColor();
    clip->SetPicture(p.Picture.get());
    clip->CustomData = p.CustomData;
    if (p.InnerBorder) {
        TakeBorder(p.InnerBorder.get(), clip->InnerBorderColor, clip->InnerBorderWidth);
    }
    if (p.OuterBorder) {
        TakeBorder(p.OuterBorder.get(), clip->OuterBorderColor, clip->OuterBorderWidth);
    }
}

void PositionToClipboardCell(TZuroRova* grid, int32_t absCol, int32_t absRow,
                             TZuroRovaClipboardCell* clip) {
    clip->AbsoluteCol = absCol;
    clip->AbsoluteRow = absRow;
    const int32_t visibleRow = grid->RowVisibleNumber(absRow);
    const bool fixedRows = visibleRow >= 0 && visibleRow < grid->GetFixedRows();
    clip->Format = grid->Format;
    clip->HorizontalAlignment = grid->HorizontalAlignment;
    clip->WordWrap = grid->WordWrap;
    clip->Color = grid->GetColor();
    clip->SetFont(&grid->GridFont());
    if (const TZuroRovaColumn* column = grid->ReadAbsoluteColumn(absCol)) {
        const TZuroRovaColumnValues& v = fixedRows ? column->FixedRows : column->Normal;
        clip->Format = column->GetFormat(fixedRows);
        clip->HorizontalAlignment = column->GetHorizontalAlignment(fixedRows);
        clip->WordWrap = column->GetWordWrap(fixedRows);
        clip->Color = column->GetColor(fixedRows);
        clip->SetFont(&column->CalcFont(fixedRows));
        clip->TextLayout = v.TextLayout;
        clip->GraphicAlignment = v.GraphicAlignment;
        clip->GraphicLayout = v.GraphicLayout;
        clip->MaxLength = v.MaxLength;
        clip->ReadOnly = v.ReadOnly;
        clip->CheckBox = v.CheckBox;
        clip->CheckBoxChecked = v.CheckBoxChecked;
        clip->CheckBoxAlignment = v.CheckBoxAlignment;
        clip->Button = v.Button;
        clip->Enabled = v.Enabled;
    }
}

void CellFromClipboardCell(TZuroRovaCell* cell, TZuroRovaClipboardCell* clip) {
    TZuroRova* grid = cell->GetGrid();
    const int32_t col = cell->GetAbsoluteCol();
    const int32_t row = cell->GetAbsoluteRow();
    if (clip->AddCols != 0 || clip->AddRows != 0) {
        grid->DoMergeAbsolute(
            col, row,
            static_cast<int32_t>(std::min<int64_t>(int64_t(col) + clip->AddCols, 2147483647)),
            static_cast<int32_t>(std::min<int64_t>(int64_t(row) + clip->AddRows, 2147483647)));
    }
    if (!clip->Formula.IsEmpty()) {
        WideString shifted;
        OffsetClipboardFormula(clip->Formula, clip->AbsoluteCol, clip->AbsoluteRow, col, row,
                               shifted);
        grid->AssignCellFormulaFromClipboard(cell, shifted);
    } else {
        cell->WriteFFormula(WideString());
        grid->AssignCellValue(cell, clip->Value, true);
    }
    cell->SetFormat(clip->Format);
    cell->SetHorizontalAlignment(clip->HorizontalAlignment);
    cell->SetWordWrap(clip->WordWrap);
    cell->SetGraphic(clip->Picture.GetGraphic());
    cell->SetFont(clip->Font);
    cell->SetHint(clip->Hint);
    cell->SetColor(clip->Color);
    cell->Set2Bits(0x00008000u, 0x00004000u, static_cast<uint8_t>(clip->TextLayout + 1));
    cell->Set2Bits(0x00002000u, 0x00001000u, static_cast<uint8_t>(clip->GraphicAlignment + 1));
    cell->Set2Bits(0x00000800u, 0x00000400u, static_cast<uint8_t>(clip->GraphicLayout + 1));
    cell->SetMaxLength(clip->MaxLength);
    cell->SetEnabled(clip->Enabled);
    cell->SetReadOnly(clip->ReadOnly);
    cell->SetCheckBox(clip->CheckBox);
    cell->SetCheckBoxChecked(clip->CheckBoxChecked);
    cell->Set2Bits(0x00020000u, 0x00010000u, static_cast<uint8_t>(clip->CheckBoxAlignment + 1));
    cell->SetButton(clip->Button);
    if (clip->ButtonColor != clDefault || cell->Properties) {
        if (!cell->Properties) {
            cell->Properties = std::make_unique<TZuroRovaCellProperties>();
        }
        cell->Properties->ButtonColor = ColorCode(clip->ButtonColor);
    }
    cell->SetSelectedColor(clip->SelectedColor);
    cell->SetSelectedFontColor(clip->SelectedFontColor);
    cell->SetCustomData(clip->CustomData);
    const auto anyWidth = [](const uint8_t widths[4]) {
        return std::any_of(widths, widths + 4, [](uint8_t w) { return w != 0; });
    };
    if (anyWidth(clip->InnerBorderWidth) || cell->ReadFInnerBorder()) {
        TBorderValues::Put(cell->GetInnerBorder(), clip->InnerBorderColor, clip->InnerBorderWidth);
        cell->Invalidate();
    }
    if (anyWidth(clip->OuterBorderWidth) || cell->ReadFOuterBorder()) {
        TBorderValues::Put(cell->GetOuterBorder(), clip->OuterBorderColor, clip->OuterBorderWidth);
        cell->Invalidate();
        cell->InvalidateAround();
    }
    if (cell->Properties && cell->Properties->IsDefault()) {
        cell->Properties.reset();
    }
    cell->Invalidate();
}

std::unique_ptr<TComponent> ReadClipboardComponent() {
    if (!Clipboard()->HasFormat(ComponentClipboardFormat())) {
        return nullptr;
    }
    try {
        return std::unique_ptr<TComponent>(Clipboard()->GetComponent(nullptr, nullptr));
    } catch (...) {
        // A stream that cannot be read counts as none.
        return nullptr;
    }
}
