// Text and picture exchange: delimited text files (CSV with the locale's
// list separator, tab-delimited), the lines of a string list, a picture of
// the whole grid, and the export tag and progress dispatchers.
//
// Reading a delimited text is lenient with other programs: a double quote
// opens a quoted field only at the start of a field, a quoted field that
// never closes is read again as plain text from its quote, and text without
// a byte-order mark is taken as UTF-8 when it is valid UTF-8 with a byte
// above 0x7F (as the display edge of the layer takes 8-bit text), else as
// Windows-1252. The reader finds the rows and columns the text needs before
// it stores anything and grows the counts once.
#include "ZuroRovaSelection.h"
#include "ZuroRovaValues.h"
#include "ZuroRova_p.h"

#include "platform/gui/Graphics.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/Utf8.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace {

constexpr char16_t kReplacement = 0xFFFD;
// The largest count of rows or columns the grid takes.
constexpr int64_t kMaxLineCount = 134217725;
// The most pixels a picture may have at 32 bits (the layer's picture bound).
constexpr int64_t kMaxBitmapBytes = int64_t(256) << 20;

char16_t ListOrTab(int kind) {
    return kind == 1 ? u'\t' : ListSeparatorWide();
}

// ---------------------------------------------------------------------------
// Decoding

// UTF-8 bytes as 16-bit text: each malformed or cut-off sequence (its
// longest start that could still have become a character) becomes one
// U+FFFD. The three-byte forms of surrogate halves are read as the halves
// they name: the writer encodes text unit by unit, so a half on its own
// comes back as it went.
void AppendUtf8(std::u16string& out, const unsigned char* p, std::size_t n) {
    std::size_t i = 0;
    while (i < n) {
        const unsigned char lead = p[i];
        if (lead < 0x80) {
            out += lead != 0 ? static_cast<char16_t>(lead) : kReplacement;
            ++i;
            continue;
        }
        const std::size_t length = static_cast<std::size_t>(Utf8SequenceLength(lead));
        if (length == 0) {
            out += kReplacement;
            ++i;
            continue;
        }
        // The second byte's range excludes overlong forms and codes above
        // U+10FFFF; the later bytes are any continuation byte.
        const unsigned char low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
        const unsigned char high = lead == 0xF4 ? 0x8F : 0xBF;
        char32_t code = lead & (0x7F >> length);
        std::size_t k = 1;
        for (; k < length && i + k < n; ++k) {
            const unsigned char b = p[i + k];
            if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xBF)) {
                break;
            }
            code = (code << 6) | (b & 0x3F);
        }
        if (k < length) {
            out += kReplacement;
            i += k;
            continue;
        }
        if (code >= 0x10000) {
            code -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (code >> 10));
            out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
        } else {
            out += static_cast<char16_t>(code);
        }
        i += length;
    }
}

// Whether 8-bit text without a mark is UTF-8: well formed (no surrogate
// halves) with at least one byte above 0x7F, as the display edge decides.
bool ReadsAsUtf8(const unsigned char* p, std::size_t n) {
    bool high = false;
    for (std::size_t i = 0; i < n;) {
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        high = true;
        char32_t code = 0;
        const std::size_t length = Utf8Decode(p + i, n - i, code);
        if (length == 0) {
            return false;
        }
        i += length;
    }
    return high;
}

void AppendUtf16(std::u16string& out, const unsigned char* p, std::size_t n, bool bigEndian) {
    // A final odd byte is no character; unpaired surrogates stay as they are.
    out.reserve(n / 2);
    for (std::size_t i = 0; i + 1 < n; i += 2) {
        const char16_t unit = bigEndian ? static_cast<char16_t>((p[i] << 8) | p[i + 1])
                                        : static_cast<char16_t>(p[i] | (p[i + 1] << 8));
        out += unit != 0 ? unit : kReplacement;
    }
}

bool HasByteOrderMark(std::string_view bytes) {
    return bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF") ||
           bytes.starts_with("\xEF\xBB\xBF");
}

} // namespace

WideString DecodeDelimitedText(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::u16string out;
    if (n >= 2 && p[0] == 0xFF && p[1] == 0xFE) {
        AppendUtf16(out, p + 2, n - 2, false);
    } else if (n >= 2 && p[0] == 0xFE && p[1] == 0xFF) {
        AppendUtf16(out, p + 2, n - 2, true);
    } else if (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) {
        out.reserve(n - 3);
        AppendUtf8(out, p + 3, n - 3);
    } else if (ReadsAsUtf8(p, n)) {
        out.reserve(n);
        AppendUtf8(out, p, n);
    } else {
        out.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            out += p[i] != 0 ? AnsiCharToWide(p[i]) : kReplacement;
        }
    }
    return WideString(std::move(out));
}

namespace {

// ---------------------------------------------------------------------------
// Scanning

// Walks the fields of a delimited text, calling store(row, column, field)
// for each field that ends at a separator or a line feed and for a last
// field that is not empty. With Collect false the fields are found but
// their text is not built (the first pass only measures).
//
// A double quote at the start of a field (carriage returns do not count)
// opens a quoted field: in it a doubled quote adds one, the separator is
// added, a line feed adds CR LF, a carriage return is dropped, and a lone
// quote closes it; what follows up to the separator or line end is added as
// it is. A quote anywhere else is an ordinary character. A quoted field
// that never closes is read again from its quote as unquoted text.
//
// Work stays linear: a quoted field that fails to close shows that every
// run of quotes after it has an even length, and a quote that opens a
// later field starts such a run, so its field closes within that run.
template <bool Collect, class Store>
void ScanDelimited(std::u16string_view text, char16_t separator, Store&& store) {
    std::u16string field;
    bool filled = false; // the field holds text (Collect false keeps none)
    int64_t row = 0;
    int64_t col = 0;
    bool fieldStart = true;
    const std::size_t n = text.size();
    const auto add = [&](char16_t c) {
        if constexpr (Collect) {
            field += c;
        }
        filled = true;
    };
    const auto take = [&] {
        store(row, col, field);
        if constexpr (Collect) {
            field.clear();
        }
        filled = false;
        fieldStart = true;
    };
    std::size_t i = 0;
    while (i < n) {
        const char16_t c = text[i];
        if (c == u'\r') {
            ++i;
            continue;
        }
        if (fieldStart && c == u'"') {
            fieldStart = false;
            std::size_t j = i + 1;
            bool closed = false;
            while (j < n) {
                const char16_t d = text[j];
                if (d == u'"') {
                    if (j + 1 < n && text[j + 1] == u'"') {
                        add(u'"');
                        j += 2;
                        continue;
                    }
                    closed = true;
                    ++j;
                    break;
                }
                if (d == u'\n') {
                    add(u'\r');
                    add(u'\n');
                } else if (d != u'\r') {
                    add(d);
                }
                ++j;
            }
            if (closed) {
                i = j;
                continue;
            }
            // Never closed: the quote is an ordinary character and the
            // field goes on after it as unquoted text.
            if constexpr (Collect) {
                field.clear();
            }
            filled = false;
            add(u'"');
            ++i;
            continue;
        }
        fieldStart = false;
        if (c == separator) {
            take();
            ++col;
        } else if (c == u'\n') {
            take();
            ++row;
            col = 0;
        } else {
            add(c);
        }
        ++i;
    }
    if (filled) {
        store(row, col, field);
    }
}

// One cell's text as a field of a delimited line: CR LF as LF, quoted (inner
// quotes doubled) when it holds a line feed, the separator or a quote.
void AppendField(std::u16string& line, const WideString& plain, char16_t separator) {
    const std::u16string_view v = plain.view();
    std::u16string joined;
    joined.reserve(v.size());
    bool quote = false;
    for (std::size_t i = 0; i < v.size(); ++i) {
        const char16_t c = v[i];
        if (c == u'\r' && i + 1 < v.size() && v[i + 1] == u'\n') {
            continue;
        }
        quote = quote || c == u'\n' || c == separator || c == u'"';
        joined += c;
    }
    if (quote) {
        line += QuoteWide(WideString(std::move(joined))).view();
    } else {
        line += joined;
    }
}

// Holds the grid's update lock while a text is stored and gives it back on
// every exit.
class TUpdatesOff {
public:
    explicit TUpdatesOff(TZuroRova* grid) : grid_(grid) {
        const int before = grid->GetUpdateCount();
        held_ = grid->DisableControls() != before;
    }
    ~TUpdatesOff() {
        if (held_) {
            grid_->EnableControls();
        }
    }
    TUpdatesOff(const TUpdatesOff&) = delete;
    TUpdatesOff& operator=(const TUpdatesOff&) = delete;

private:
    TZuroRova* grid_;
    bool held_ = false;
};

} // namespace

// ---------------------------------------------------------------------------
// Writing delimited text

AnsiString TZuroRova::DelimitedTextBytes(int kind) const {
    const char16_t separator = ListOrTab(kind);
    const int32_t h = HeadersOffset();
    const int32_t lastCol = GetAbsoluteColCount() - 1;
    const int32_t lastRow = GetAbsoluteRowCount() - 1;
    std::u16string text;
    std::u16string line;
    for (int32_t row = h; row <= lastRow; ++row) {
        line.clear();
        const bool fixedRow = row < AbsoluteFixedRows;
        for (int32_t col = h; col <= lastCol; ++col) {
            const TZuroRovaCell* cell = ReadAbsoluteCell(col, row);
            if (cell != nullptr) {
                if (cell->GetAbsoluteCol() == col && cell->GetAbsoluteRow() == row) {
                    if (cell->GetCheckBox()) {
                        line += cell->GetCheckBoxChecked() ? u"TRUE" : u"FALSE";
                    } else {
                        AppendField(line, cell->GetPlainText(), separator);
                    }
                }
            } else if (const TZuroRovaColumn* column = ReadAbsoluteColumn(col)) {
                const TZuroRovaColumnValues& values = fixedRow ? column->FixedRows : column->Normal;
                if (values.CheckBox) {
                    line += values.CheckBoxChecked ? u"TRUE" : u"FALSE";
                }
            }
            if (col != lastCol) {
                line += separator;
            }
        }
        text += line;
        text += u"\r\n";
    }
    const WideString whole(std::move(text));
    // 8-bit text only when it reads back as the same text: one that would
    // read as UTF-8 or begins with a byte-order mark goes as UTF-8 as well.
    AnsiString ansi;
    if (IsAnsiText(whole, ansi) && !HasByteOrderMark(ansi.view()) &&
        !ReadsAsUtf8(reinterpret_cast<const unsigned char*>(ansi.data()), ansi.size())) {
        return ansi;
    }
    return AnsiString("\xEF\xBB\xBF") + Utf8EncodeWide(whole);
}

bool TZuroRova::DoSaveToTextFile(int kind, const AnsiString& fileName) {
    if (CheckEditorMode()) {
        return false;
    }
    try {
        const AnsiString bytes = DelimitedTextBytes(kind);
        TFileStream file(fileName, fmCreate);
        // The stream writes at most 2 GiB at a time.
        for (std::size_t done = 0; done < bytes.size();) {
            const std::size_t part = std::min<std::size_t>(bytes.size() - done, 1u << 30);
            file.WriteBuffer(bytes.data() + done, static_cast<int>(part));
            done += part;
        }
    } catch (...) {
        CheckAlwaysShowEditor();
        throw;
    }
    CheckAlwaysShowEditor();
    return true;
}

bool TZuroRova::SaveToCSV(const AnsiString& fileName) {
    return DoSaveToTextFile(0, fileName);
}

bool TZuroRova::SaveToTabDelimited(const AnsiString& fileName) {
    return DoSaveToTextFile(1, fileName);
}

// ---------------------------------------------------------------------------
// Reading delimited text

bool TZuroRova::LoadDelimitedText(int kind, std::string_view bytes, int colOffset, int rowOffset) {
    if (colOffset < 0 || rowOffset < 0) {
        return false;
    }
    const WideString decoded = DecodeDelimitedText(bytes);
    const std::u16string_view text = decoded.view();
    const char16_t separator = ListOrTab(kind);
    int64_t lastRow = -1;
    int64_t lastCol = -1;
    int64_t fields = 0;
    ScanDelimited<false>(text, separator, [&](int64_t row, int64_t col, const std::u16string&) {
        lastRow = std::max(lastRow, row);
        lastCol = std::max(lastCol, col);
        ++fields;
    });
    const int64_t h = HeadersOffset();
    const int64_t firstCol = int64_t(colOffset) + h;
    const int64_t firstRow = int64_t(rowOffset) + h;
    // The visible counts the text needs; hidden lines count towards the
    // absolute numbers it names.
    const int64_t needCols = lastCol < 0 ? 0 : firstCol + lastCol + 1 - GetHiddenColCount();
    const int64_t needRows = lastRow < 0 ? 0 : firstRow + lastRow + 1 - GetHiddenRowCount();
    if (needCols > kMaxLineCount || needRows > kMaxLineCount) {
        return false;
    }
    if (CheckEditorMode()) {
        return false;
    }
    TUpdatesOff off(this);
    if (needCols > GetColCount()) {
        SetColCount(static_cast<int>(needCols));
    }
    if (needRows > GetRowCount()) {
        SetRowCount(static_cast<int>(needRows));
    }
    // Room for a cell per field, so that the cell list and its lookups do
    // not grow step by step.
    UsedCells->Reserve(static_cast<int>(std::min<int64_t>(fields, 1 << 24)));
    const WideString textFormat(u"@");
    ScanDelimited<true>(
        text, separator, [&](int64_t row, int64_t col, const std::u16string& field) {
            const auto absCol = static_cast<int32_t>(firstCol + col);
            const auto absRow = static_cast<int32_t>(firstRow + row);
            TZuroRovaCell* cell = GetAbsoluteCells(absCol, absRow);
            if (cell->GetAbsoluteCol() != absCol || cell->GetAbsoluteRow() != absRow) {
                return; // a merged cell from elsewhere covers the place
            }
            if (cell->GetFormat() == textFormat) {
                cell->SetValue(Variant(WideString(field)));
                return;
            }
            Variant value;
            StrToCellValue(value, WideString(field), -1, false);
            if (value.VType() == varBoolean && cell->GetCheckBox()) {
                cell->SetValue(Variant());
                cell->SetCheckBoxChecked(value.AsBool());
            } else {
                cell->SetValue(value);
            }
        });
    RecalculateFormulas(nullptr);
    return true;
}

bool TZuroRova::DoLoadFromTextFile(int kind, const AnsiString& fileName, int colOffset,
                                   int rowOffset) {
    if (!FileExists(fileName)) {
        return false;
    }
    TMemoryStream file;
    file.LoadFromFile(fileName);
    const std::string_view bytes(reinterpret_cast<const char*>(file.Memory()),
                                 static_cast<std::size_t>(file.GetSize()));
    return LoadDelimitedText(kind, bytes, colOffset, rowOffset);
}

bool TZuroRova::LoadFromCSV(const AnsiString& fileName, int colOffset, int rowOffset) {
    return DoLoadFromTextFile(0, fileName, colOffset, rowOffset);
}

bool TZuroRova::LoadFromTabDelimited(const AnsiString& fileName, int colOffset, int rowOffset) {
    return DoLoadFromTextFile(1, fileName, colOffset, rowOffset);
}

// ---------------------------------------------------------------------------
// Lines of a string list

bool TZuroRova::SaveToStrings(TStrings* strings) {
    if (strings == nullptr || CheckEditorMode()) {
        return false;
    }
    try {
        strings->Clear();
        const int h = HeadersOffset();
        const int cols = GetColCount();
        const int rows = GetRowCount();
        std::u16string line;
        for (int row = h; row < rows; ++row) {
            line.clear();
            for (int col = h; col < cols; ++col) {
                if (col > h) {
                    line += u'\t';
                }
                const TZuroRovaCell* cell = ReadCell(col, row);
                if (cell != nullptr && cell->GetAbsoluteCol() == ColumnAbsoluteNumber(col) &&
                    cell->GetAbsoluteRow() == RowAbsoluteNumber(row)) {
                    line += cell->GetPlainText().view();
                }
            }
            strings->Add(WideToAnsi(WideString(line)));
        }
    } catch (...) {
        CheckAlwaysShowEditor();
        throw;
    }
    CheckAlwaysShowEditor();
    return true;
}

// ---------------------------------------------------------------------------
// A picture of the grid

bool TZuroRova::SaveToBitmap(TBitmap* bitmap) {
    if (bitmap == nullptr || !GetHost()->IsVisible() || !HandleAllocated()) {
        return false;
    }
    // The sums of the visible widths and heights, in 64 bits: a grid of many
    // lines outgrows 32 bits long before the bitmap refuses it.
    int64_t width = 0;
    if (const std::vector<int>* widths = ReadFColWidths()) {
        for (const int w : *widths) {
            width += w;
        }
    } else {
        width = int64_t(GetColCount()) * GetDefaultColWidth();
    }
    int64_t height = 0;
    if (const std::vector<int>* heights = ReadFRowHeights()) {
        for (const int v : *heights) {
            height += v;
        }
    } else {
        height = int64_t(GetRowCount()) * GetDefaultRowHeight();
    }
    const int border = GetBorderStyle() == bsSingle ? (GetCtl3D() ? 2 : 1) : 0;
    const int64_t pictureWidth = width + border;
    const int64_t pictureHeight = height + border;
    if (pictureWidth > std::numeric_limits<int>::max() ||
        pictureHeight > std::numeric_limits<int>::max() ||
        pictureWidth * pictureHeight > kMaxBitmapBytes / 4) {
        return false;
    }
    try {
        bitmap->SetSize(static_cast<int>(pictureWidth), static_cast<int>(pictureHeight));
    } catch (const Exception&) {
        return false;
    }
    if (bitmap->GetWidth() != pictureWidth || bitmap->GetHeight() != pictureHeight) {
        return false;
    }
    // The grid is drawn whole, from its first scrolled lines, without focus
    // marks or selection, then put back as it was.
    const TAlign align = GetAlign();
    const TRect bounds(GetLeft(), GetTop(), GetLeft() + GetWidth(), GetTop() + GetHeight());
    const int leftCol = GetLeftCol();
    const int topRow = GetTopRow();
    TNotifyEvent topLeftChanged = std::move(OnTopLeftChanged);
    OnTopLeftChanged = nullptr;
    const uint32_t focusOptions = Options & (pgoDrawFocusSelected | pgoDrawFocusRectangle);
    std::unique_ptr<TZuroRovaSelection> selection = std::exchange(
        selection_, std::make_unique<TZuroRovaSelection>(this, TGridRect{-1, -1, -1, -1}));
    // Redrawing stays off meanwhile, unless it is off already.
    const bool redraw = GetRedraw();
    if (redraw) {
        SendMessage(GetHandle(), WM_SETREDRAW, FALSE, 0);
    }
    const auto restore = [&] {
        Options = (Options & ~(pgoDrawFocusSelected | pgoDrawFocusRectangle)) | focusOptions;
        SetBounds(bounds.Left, bounds.Top, bounds.Width(), bounds.Height());
        SetAlign(align);
        if (leftCol >= 0) {
            SetLeftCol(leftCol);
        }
        if (topRow >= 0) {
            SetTopRow(topRow);
        }
        selection_ = std::move(selection);
        OnTopLeftChanged = std::move(topLeftChanged);
        if (redraw) {
            SendMessage(GetHandle(), WM_SETREDRAW, TRUE, 0);
        }
        Invalidate();
    };
    try {
        SetAlign(alNone);
        const int64_t wide = width + 2 * border + GetSystemMetrics(SM_CXVSCROLL);
        const int64_t tall = height + 2 * border + GetSystemMetrics(SM_CYHSCROLL);
        SetBounds(bounds.Left, bounds.Top, static_cast<int>(std::min<int64_t>(wide, INT32_MAX)),
                  static_cast<int>(std::min<int64_t>(tall, INT32_MAX)));
        SetLeftCol(GetFixedCols());
        SetTopRow(GetFixedRows());
        Options &= ~(pgoDrawFocusSelected | pgoDrawFocusRectangle);
        HDC dc = bitmap->GetCanvas()->GetHandle();
        if (border > 0) {
            RECT edge(0, 0, static_cast<int>(width) + 2 * border,
                      static_cast<int>(height) + 2 * border);
            if (border == 2) {
                DrawEdge(dc, &edge, EDGE_SUNKEN, BF_RECT);
            } else {
                FrameRect(dc, &edge, GetSysColorBrush(COLOR_WINDOWFRAME));
            }
        }
        const int saved = SaveDC(dc);
        SetViewportOrgEx(dc, border, border, nullptr);
        IntersectClipRect(dc, 0, 0, static_cast<int>(width), static_cast<int>(height));
        Perform(WM_PAINT, reinterpret_cast<WPARAM>(dc), 0);
        RestoreDC(dc, saved);
    } catch (...) {
        restore();
        throw;
    }
    restore();
    return true;
}

// ---------------------------------------------------------------------------
// Export tag and progress

void TZuroRova::SetExportTag(const AnsiString& value) {
    const AnsiString trimmed = value.Trim();
    if (!trimmed.IsEmpty()) {
        ExportTag = trimmed;
    }
}

void TZuroRova::ExportProgress(int32_t finishedSteps, int32_t totalSteps, bool& stop) {
    if (OnExportProgress) {
        zurorova_detail::Guarded([&] { OnExportProgress(this, finishedSteps, totalSteps, stop); });
    }
}

void TZuroRova::ImportProgress(int32_t finishedSteps, int32_t totalSteps, bool& stop) {
    if (OnImportProgress) {
        zurorova_detail::Guarded([&] { OnImportProgress(this, finishedSteps, totalSteps, stop); });
    }
}
