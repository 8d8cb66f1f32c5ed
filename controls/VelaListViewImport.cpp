// The list view's imports: its own line file and stream, and CSV files with
// the delimiter found from the first two lines. What a file declares is
// checked before the list changes; lines naming cells outside it are
// skipped, and the declared counts are the items and columns the list gets.
// Every read works out what the list it makes will take before the list
// changes, and refuses past the machine's ceiling with the list as it was.

#include "controls/VelaListView.h"

#include "controls/ListViewUtils.h"
#include "controls/VelaListView_p.h"

#include "platform/rtl/FileUtils.h"
#include "platform/rtl/MemoryCeiling.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using namespace vela_listview;

namespace {

// A text longer than a string holds in place takes its bytes, and the heap's
// own header, from the heap.
long long TextHeapBytes(std::size_t length) {
    return length > 15 ? static_cast<long long>(length) + 17 : 0;
}

// The load's memory against the machine's ceiling: the list unchanged and
// one message naming the file and what it would need.
void CheckFitsMachine(long long need, const AnsiString& name) {
    const int64_t ceiling = LoadMemoryCeiling();
    if (need <= ceiling) {
        return;
    }
    const AnsiString what = name.IsEmpty() ? AnsiString("the list") : "file " + name;
    const TNeedTexts texts = MemoryNeedTexts(need, ceiling);
    throw EVelaListViewError("Not enough memory to open " + what + ": it needs about " +
                             AnsiString(texts.need) + ", " + AnsiString(texts.ceiling) +
                             " can be spared");
}

// The whole of a file that fits the machine, read at once: the readers keep
// views into it rather than a string per line.
std::string ReadFileBytes(const AnsiString& name) {
    TFileStream file(name, fmOpenRead | fmShareDenyWrite);
    const int64_t size = file.GetSize();
    CheckFitsMachine(size, name);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
        const int chunk = static_cast<int>(std::min<std::size_t>(bytes.size() - done, 1 << 20));
        const int got = file.Read(bytes.data() + done, chunk);
        if (got <= 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    bytes.resize(done);
    return bytes;
}

// The lines of text as a string list makes them: each ends at CR, LF or
// CR LF, and the last at the end of the text when something follows the
// last break.
class TLineCursor {
public:
    explicit TLineCursor(std::string_view all) : all_(all) {}
    bool Next(std::string_view& line) {
        if (pos_ >= all_.size()) {
            return false;
        }
        const std::size_t end = all_.find_first_of("\r\n", pos_);
        if (end == std::string_view::npos) {
            line = all_.substr(pos_);
            pos_ = all_.size();
            return true;
        }
        line = all_.substr(pos_, end - pos_);
        pos_ = end + (all_[end] == '\r' && end + 1 < all_.size() && all_[end + 1] == '\n' ? 2 : 1);
        return true;
    }

private:
    std::string_view all_;
    std::size_t pos_ = 0;
};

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

// What a list file's lines put where, gathered before the list changes.
// The counts a file declares are the list it makes: its items carry the
// empty rows that no line names, as the list's own saves write only the
// cells that hold text. So the declared items and columns are charged at
// what an empty one takes, and the sub-items the lines make (a named one
// and the empty ones before it) at theirs, against the machine's ceiling.
class TFileCells {
public:
    TFileCells(int columns, int items) : columns_(columns), items_(items) {}

    void Width(int col, int width) {
        if (col >= 0 && col < columns_) {
            records_.push_back({kWidth, col, 0, width, {}});
        }
    }
    void Caption(int col, std::string_view text) {
        if (col >= 0 && col < columns_) {
            records_.push_back({kCaption, col, 0, -1, text});
        }
    }
    void Cell(int col, int item, int image, std::string_view text) {
        if (col >= 0 && col < columns_ && item >= 0 && item < items_) {
            records_.push_back({kCell, col, item, image, text});
        }
    }

    // Whether an image of 0 or more reaches a cell.
    bool HasImages() const {
        for (const Record& r : records_) {
            if (r.kind == kCell && r.value >= 0) {
                return true;
            }
        }
        return false;
    }

    // The whole load within the machine's ceiling; `heldBytes` is what the
    // read holds besides the records (the file's bytes).
    void CheckAffordable(long long heldBytes, const AnsiString& name) const {
        // Each item's sub-items run up to its last named column.
        std::vector<int> subCount(static_cast<std::size_t>(items_), 0);
        long long texts = 0;
        for (const Record& r : records_) {
            texts += TextHeapBytes(r.text.size());
            if (r.kind == kCell) {
                int& count = subCount[static_cast<std::size_t>(r.item)];
                count = std::max(count, r.col);
            }
        }
        long long subItems = 0;
        for (int count : subCount) {
            subItems += count;
        }
        const long long whole = items_ * kFileMadeItemBytes + subItems * kFileMadeSubItemBytes +
                                columns_ * kFileColumnBytes + texts +
                                static_cast<long long>(records_.capacity() * sizeof(Record) +
                                                       subCount.capacity() * sizeof(int)) +
                                heldBytes;
        CheckFitsMachine(whole, name);
    }

    // Makes the list what the lines say, in their order. An item gets
    // sub-items only up to its last named cell: the cells past them read
    // empty all the same, for a fraction of the memory.
    void Fill(TVelaListView* list, bool withImages) const {
        list->ClearInit(0, columns_);
        TListItems* items = list->GetItems();
        TListColumns* columns = list->GetColumns();
        TItemsUpdate update(items);
        for (int i = 0; i < items_; ++i) {
            items->Add();
        }
        TSubItemsBatch batch;
        for (const Record& r : records_) {
            if (r.kind == kWidth) {
                columns->GetItem(r.col)->SetWidth(r.value);
                continue;
            }
            const AnsiString text = FileToLf(AnsiString(r.text), true);
            if (r.kind == kCaption) {
                columns->GetItem(r.col)->SetCaption(text);
                continue;
            }
            TListItem* item = items->GetItem(r.item);
            if (r.col == 0) {
                item->SetCaption(text);
                if (withImages) {
                    item->SetImageIndex(r.value);
                }
                continue;
            }
            TStrings* sub = batch.Edit(item);
            while (sub->Count() < r.col) {
                sub->Add("");
            }
            sub->Put(r.col - 1, text);
            if (withImages) {
                item->SetSubItemImage(r.col - 1, r.value);
            }
        }
    }

private:
    enum TKind : uint8_t { kWidth, kCaption, kCell };
    struct Record {
        TKind kind;
        int col;
        int item;
        int value;
        std::string_view text;
    };

    int columns_;
    int items_;
    std::vector<Record> records_;
};

} // namespace

// ---------------------------------------------------------------------------
// The line file

void TVelaListView::LoadFromFile(const AnsiString& name) {
    if (!FileExists(name)) {
        throw EVelaListViewError("File " + name + " not found");
    }
    const std::string bytes = ReadFileBytes(name);
    const AnsiString corrupt = "File contains no data or corrupt file " + name;
    TLineCursor lines(bytes);
    std::string_view line;
    std::vector<std::string_view> parts;
    int columns = 0;
    int rows = 0;
    if (!lines.Next(line) || !SplitCommas(line, 1, parts) || !ToInt(parts[0], columns) ||
        !ToInt(parts[1], rows) || !CountsFit(columns, rows, false)) {
        throw EVelaListViewError(corrupt);
    }
    TFileCells file(columns, rows);
    const int headerRows = loadHeader_ ? 1 : 0;
    while (lines.Next(line)) {
        int col = 0;
        int row = 0;
        if (line.substr(0, 3) == "cw ") {
            int width = 0;
            if (SplitCommas(line.substr(3), 1, parts) && ToInt(parts[0], col) &&
                ToInt(parts[1], width) && width >= 0 && width <= kMaxColumnWidth) {
                file.Width(col, width);
            }
            continue;
        }
        if (!SplitCommas(line, 2, parts) || !ToInt(parts[0], col) || !ToInt(parts[1], row)) {
            continue;
        }
        if (loadHeader_ && row == 0) {
            file.Caption(col, parts[2]);
            continue;
        }
        int image = 0;
        if (SplitCommas(line, 3, parts) && ToInt(parts[2], image)) {
            file.Cell(col, row - headerRows, image, parts[3]);
        }
    }
    file.CheckAffordable(static_cast<long long>(bytes.capacity()), name);
    if (file.HasImages()) {
        SetSubImages(true);
    }
    file.Fill(this, true);
}

// ---------------------------------------------------------------------------
// The stream

void TVelaListView::LoadFromStream(TStream* stream) {
    stream->Seek(0, soBeginning);
    CheckFitsMachine(stream->GetSize(), AnsiString());
    std::string bytes;
    char buffer[65536];
    for (int got; (got = stream->Read(buffer, sizeof buffer)) > 0;) {
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    // Lines end at CR; the byte after it is the LF.
    const std::string_view all = bytes;
    std::size_t pos = 0;
    const auto nextLine = [&]() {
        const std::size_t cr = all.find('\r', pos);
        const std::string_view line =
            all.substr(pos, cr == std::string_view::npos ? std::string_view::npos : cr - pos);
        pos = cr == std::string_view::npos ? all.size() : cr + 2;
        return line;
    };
    const std::string_view first = nextLine();
    const std::size_t comma = first.find(',');
    const int columns = StrToInt(AnsiString(first.substr(0, comma)));
    const int rows = StrToInt(
        comma == std::string_view::npos ? AnsiString() : AnsiString(first.substr(comma + 1)));
    const AnsiString corrupt = "File contains no data or corrupt file ";
    if (!CountsFit(columns, rows > 0 ? rows - 1 : rows, true)) {
        throw EVelaListViewError(corrupt);
    }
    if (columns == 0 || rows == 0) {
        return;
    }
    TFileCells file(columns, rows - 1);
    std::vector<std::string_view> parts;
    while (pos < all.size()) {
        const std::string_view line = nextLine();
        int col = 0;
        int row = 0;
        if (!SplitCommas(line, 2, parts) || !ToInt(parts[0], col) || !ToInt(parts[1], row)) {
            continue;
        }
        if (row == 0) {
            file.Caption(col, parts[2]);
        } else {
            file.Cell(col, row - 1, -1, parts[2]);
        }
    }
    file.CheckAffordable(static_cast<long long>(bytes.capacity()), AnsiString());
    file.Fill(this, false);
}

// ---------------------------------------------------------------------------
// CSV

// What reading CSV lines into a list will make, worked out before the list
// changes: the items, their sub-items, the columns a line makes room for,
// and the texts' bytes.
struct TCsvCost {
    long long items = 0;
    long long subItems = 0;
    long long texts = 0;
    int columns = 0;

    void Line(const std::vector<CsvField>& fields, bool header) {
        items += header ? 0 : 1;
        for (std::size_t f = 0; f < fields.size(); ++f) {
            texts += TextHeapBytes(fields[f].text.size());
            subItems += header || f == 0 ? 0 : 1;
            if (header || fields[f].makesRoom) {
                columns = std::max(columns, std::min(static_cast<int>(f) + 1, kMaxFileColumns));
            }
        }
    }
    long long Bytes() const {
        return items * kFileMadeItemBytes + subItems * kFileMadeSubItemBytes +
               static_cast<long long>(columns) * kFileColumnBytes + texts;
    }
};

void TVelaListView::InputFromCSV(const AnsiString& name, bool insert) {
    std::string bytes;
    try {
        if (!FileExists(name)) {
            throw EFOpenError("not a file");
        }
        bytes = ReadFileBytes(name);
    } catch (const EStreamError&) {
        throw EVelaListViewError("File cannot be opened");
    }
    const bool detect = delimiter_ == 0;
    char found = 0;
    if (detect) {
        TLineCursor head(bytes);
        std::string_view first;
        std::string_view second;
        if (head.Next(first)) {
            head.Next(second);
        }
        found = DetectDelimiter(AnsiString(first), AnsiString(second));
    }
    const char delimiter = !detect ? delimiter_ : found != 0 ? found : ',';
    const bool header = loadHeader_ && !insert;
    // A list that is kept grows by what the file makes; one that is cleared
    // gives back what it held only once the file is read.
    TCsvCost cost;
    {
        TLineCursor lines(bytes);
        std::string_view line;
        for (bool first = true; lines.Next(line); first = false) {
            cost.Line(SplitCsv(line, delimiter), header && first);
        }
    }
    CheckFitsMachine(cost.Bytes() + static_cast<long long>(bytes.capacity()), name);
    if (detect) {
        delimiter_ = found;
    }

    TListItems* items = GetItems();
    TListColumns* columns = GetColumns();
    TItemsUpdate update(items);
    TSubItemsBatch batch;
    TLineCursor lines(bytes);
    std::string_view line;
    if (header) {
        Clear();
        if (lines.Next(line)) {
            const std::vector<CsvField> fields = SplitCsv(line, delimiter);
            for (std::size_t f = 0; f < fields.size(); ++f) {
                AddColumnsUpTo(columns, static_cast<int>(f) + 1);
                if (static_cast<int>(f) < columns->GetCount()) {
                    columns->GetItem(static_cast<int>(f))->SetCaption(fields[f].text);
                }
            }
        }
    }
    while (lines.Next(line)) {
        std::vector<CsvField> fields = SplitCsv(line, delimiter);
        TListItem* item = items->Add();
        item->SetImageIndex(-1);
        for (std::size_t f = 0; f < fields.size(); ++f) {
            if (f == 0) {
                item->SetCaption(std::move(fields[f].text));
                continue;
            }
            if (fields[f].makesRoom) {
                AddColumnsUpTo(columns, static_cast<int>(f) + 1);
            }
            batch.Edit(item)->Add(std::move(fields[f].text));
        }
    }
}
