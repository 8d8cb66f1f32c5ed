// The list view's imports: its own line file and stream, and CSV files with
// the delimiter found from the first two lines. What a file declares is
// checked before the list changes; lines naming cells outside it are
// skipped.

#include "controls/VelaListView.h"

#include "controls/ListViewUtils.h"
#include "controls/VelaListView_p.h"

#include "platform/rtl/FileUtils.h"

#include <string>
#include <string_view>
#include <vector>

using namespace vela_listview;

namespace {

// The counts a file declares: both positive unless zeroOk, and within the
// limits.
bool CountsFit(int columns, int items, bool zeroOk) {
    if (columns < 0 || items < 0 || (!zeroOk && (columns == 0 || items == 0))) {
        return false;
    }
    return columns <= kMaxFileColumns && items <= kMaxFileItems &&
           static_cast<long long>(columns) * items <= kMaxFileCells;
}

bool ToInt(std::string_view text, int& value) {
    return TryStrToInt(AnsiString(text), value);
}

// The parts of a line before its first `count` commas and the rest; false
// when it has fewer commas.
bool SplitCommas(std::string_view line, int count, std::vector<std::string_view>& parts) {
    parts.clear();
    for (int i = 0; i < count; ++i) {
        const std::size_t comma = line.find(',');
        if (comma == std::string_view::npos) {
            return false;
        }
        parts.push_back(line.substr(0, comma));
        line.remove_prefix(comma + 1);
    }
    parts.push_back(line);
    return true;
}

// One field of a CSV line; an unquoted field before the last makes room for
// itself in the columns.
struct CsvField {
    std::string text;
    bool makesRoom;
};

// A quoted field's inner text with its doubled quotes undoubled.
std::string Undouble(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        out += s[i];
        if (s[i] == '"' && i + 1 < s.size() && s[i + 1] == '"') {
            ++i;
        }
    }
    return out;
}

// The fields of a CSV line. While the rest holds the delimiter: a field in
// double quotes ends at its closing quote (a doubled quote stays inside,
// once; without a closing quote the field runs to the end of the line) and
// the rest starts after the next delimiter; any other field ends at the
// delimiter. The last field, when not empty, loses one leading and one
// trailing double quote.
std::vector<CsvField> SplitCsv(std::string_view line, char delimiter) {
    std::vector<CsvField> fields;
    std::size_t pos = 0;
    while (pos < line.size() && line.find(delimiter, pos) != std::string_view::npos) {
        if (line[pos] != '"') {
            const std::size_t end = line.find(delimiter, pos);
            fields.push_back({std::string(line.substr(pos, end - pos)), true});
            pos = end + 1;
            continue;
        }
        std::string text;
        std::size_t i = pos + 1;
        bool closed = false;
        while (i < line.size()) {
            if (line[i] == '"') {
                if (i + 1 < line.size() && line[i + 1] == '"') {
                    text += '"';
                    i += 2;
                    continue;
                }
                closed = true;
                break;
            }
            text += line[i++];
        }
        fields.push_back({std::move(text), false});
        const std::size_t next = closed ? line.find(delimiter, i + 1) : std::string_view::npos;
        pos = next == std::string_view::npos ? line.size() : next + 1;
    }
    std::string_view rest = pos < line.size() ? line.substr(pos) : std::string_view();
    if (!rest.empty()) {
        const bool quoted = rest.front() == '"';
        if (quoted) {
            rest.remove_prefix(1);
        }
        if (!rest.empty() && rest.back() == '"') {
            rest.remove_suffix(1);
        }
        fields.push_back({quoted ? Undouble(rest) : std::string(rest), false});
    }
    return fields;
}

// The candidate that occurs equally often, and most often, in both lines;
// 0 when none does.
char DetectDelimiter(const AnsiString& first, const AnsiString& second) {
    char best = 0;
    int bestCount = 0;
    for (char candidate : {',', ';', '#', '\t', '|'}) {
        const int count = NumSingleChar(candidate, first);
        if (count == NumSingleChar(candidate, second) && count > bestCount) {
            best = candidate;
            bestCount = count;
        }
    }
    return best;
}

void AddColumnsUpTo(TListColumns* columns, int count) {
    while (columns->GetCount() < count && columns->GetCount() < kMaxFileColumns) {
        columns->Add();
    }
}

} // namespace

// ---------------------------------------------------------------------------
// The line file

void TVelaListView::LoadFromFile(const AnsiString& name) {
    if (!FileExists(name)) {
        throw EVelaListViewError("File " + name + " not found");
    }
    TStringList lines;
    lines.LoadFromFile(name);
    std::vector<std::string_view> parts;
    int columns = 0;
    int rows = 0;
    if (lines.Count() == 0 || !SplitCommas(lines.Get(0).view(), 1, parts) ||
        !ToInt(parts[0], columns) || !ToInt(parts[1], rows) || !CountsFit(columns, rows, false)) {
        throw EVelaListViewError("File contains no data or corrupt file " + name);
    }
    ClearInit(rows, columns);
    TListItems* items = GetItems();
    TItemsUpdate update(items);
    TSubItemsBatch batch;
    const int headerRows = loadHeader_ ? 1 : 0;
    for (int l = 1; l < lines.Count(); ++l) {
        const std::string_view line = lines.Get(l).view();
        int col = 0;
        int row = 0;
        if (line.substr(0, 3) == "cw ") {
            int width = 0;
            if (SplitCommas(line.substr(3), 1, parts) && ToInt(parts[0], col) &&
                ToInt(parts[1], width) && col >= 0 && col < columns && width >= 0 &&
                width <= kMaxColumnWidth) {
                GetColumns()->GetItem(col)->SetWidth(width);
            }
            continue;
        }
        if (!SplitCommas(line, 2, parts) || !ToInt(parts[0], col) || !ToInt(parts[1], row) ||
            col < 0 || col >= columns) {
            continue;
        }
        if (loadHeader_ && row == 0) {
            GetColumns()->GetItem(col)->SetCaption(FileToLf(AnsiString(parts[2]), true));
            continue;
        }
        int image = 0;
        const int index = row - headerRows;
        if (!SplitCommas(line, 3, parts) || !ToInt(parts[2], image) || index < 0 || index >= rows) {
            continue;
        }
        if (image >= 0) {
            SetSubImages(true);
        }
        TListItem* item = items->GetItem(index);
        const AnsiString text = FileToLf(AnsiString(parts[3]), true);
        if (col == 0) {
            item->SetCaption(text);
            item->SetImageIndex(image);
        } else {
            batch.Edit(item)->Put(col - 1, text);
            item->SetSubItemImage(col - 1, image);
        }
    }
}

// ---------------------------------------------------------------------------
// The stream

void TVelaListView::LoadFromStream(TStream* stream) {
    std::string bytes;
    stream->Seek(0, soBeginning);
    char buffer[65536];
    for (int got; (got = stream->Read(buffer, sizeof buffer)) > 0;) {
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    // Lines end at CR; the byte after it is the LF.
    std::vector<std::string_view> lines;
    const std::string_view all = bytes;
    for (std::size_t pos = 0; pos < all.size();) {
        const std::size_t cr = all.find('\r', pos);
        if (cr == std::string_view::npos) {
            lines.push_back(all.substr(pos));
            break;
        }
        lines.push_back(all.substr(pos, cr - pos));
        pos = cr + 2;
    }
    const std::string_view first = lines.empty() ? std::string_view() : lines[0];
    const std::size_t comma = first.find(',');
    const int columns = StrToInt(AnsiString(first.substr(0, comma)));
    const int rows = StrToInt(
        comma == std::string_view::npos ? AnsiString() : AnsiString(first.substr(comma + 1)));
    if (!CountsFit(columns, rows > 0 ? rows - 1 : rows, true)) {
        throw EVelaListViewError("File contains no data or corrupt file ");
    }
    if (columns == 0 || rows == 0) {
        return;
    }
    ClearInit(rows - 1, columns);
    TListItems* items = GetItems();
    TItemsUpdate update(items);
    TSubItemsBatch batch;
    std::vector<std::string_view> parts;
    for (std::size_t l = 1; l < lines.size(); ++l) {
        int col = 0;
        int row = 0;
        if (!SplitCommas(lines[l], 2, parts) || !ToInt(parts[0], col) || !ToInt(parts[1], row) ||
            col < 0 || col >= columns || row < 0 || row >= rows) {
            continue;
        }
        const AnsiString text = FileToLf(AnsiString(parts[2]), true);
        if (row == 0) {
            GetColumns()->GetItem(col)->SetCaption(text);
        } else if (col == 0) {
            items->GetItem(row - 1)->SetCaption(text);
        } else {
            batch.Edit(items->GetItem(row - 1))->Put(col - 1, text);
        }
    }
}

// ---------------------------------------------------------------------------
// CSV

void TVelaListView::InputFromCSV(const AnsiString& name, bool insert) {
    TStringList lines;
    try {
        if (!FileExists(name)) {
            throw EFOpenError("not a file");
        }
        lines.LoadFromFile(name);
    } catch (const EStreamError&) {
        throw EVelaListViewError("File cannot be opened");
    }
    char delimiter = delimiter_;
    if (delimiter == 0) {
        const AnsiString first = lines.Count() > 0 ? lines.Get(0) : AnsiString();
        const AnsiString second = lines.Count() > 1 ? lines.Get(1) : AnsiString();
        delimiter_ = DetectDelimiter(first, second);
        delimiter = delimiter_ != 0 ? delimiter_ : ',';
    }
    TListItems* items = GetItems();
    TListColumns* columns = GetColumns();
    TItemsUpdate update(items);
    TSubItemsBatch batch;
    int l = 0;
    if (loadHeader_ && !insert) {
        Clear();
        if (lines.Count() > 0) {
            const std::vector<CsvField> fields = SplitCsv(lines.Get(0).view(), delimiter);
            for (std::size_t f = 0; f < fields.size(); ++f) {
                AddColumnsUpTo(columns, static_cast<int>(f) + 1);
                if (static_cast<int>(f) < columns->GetCount()) {
                    columns->GetItem(static_cast<int>(f))->SetCaption(fields[f].text);
                }
            }
        }
        l = 1;
    }
    for (; l < lines.Count(); ++l) {
        const std::vector<CsvField> fields = SplitCsv(lines.Get(l).view(), delimiter);
        TListItem* item = items->Add();
        item->SetImageIndex(-1);
        for (std::size_t f = 0; f < fields.size(); ++f) {
            if (f == 0) {
                item->SetCaption(fields[f].text);
                continue;
            }
            if (fields[f].makesRoom) {
                AddColumnsUpTo(columns, static_cast<int>(f) + 1);
            }
            batch.Edit(item)->Add(fields[f].text);
        }
    }
}
