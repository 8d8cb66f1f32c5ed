// The word processor's document: positions, ranges, text edits, find and
// replace, tables and merges.

#include "office/WordDocument.h"

#include "platform/rtl/ComObj.h"

#include <algorithm>
#include <cwctype>

namespace office_word {

namespace {

// Tables bigger than this are refused: they would only exhaust memory.
constexpr long long kMaxTableCells = 4'000'000;
constexpr int kMaxTableColumns = 1000;

TItem Mark(uint32_t font, uint8_t align) {
    TItem item;
    item.kind = TItemKind::Mark;
    item.ch = u'\r';
    item.font = font;
    item.align = align;
    return item;
}

// The index of the mark that ends the paragraph holding `index`.
int MarkAfter(const TStory& story, int index) {
    int i = std::max(index, 0);
    while (i < static_cast<int>(story.size()) &&
           story[static_cast<std::size_t>(i)].kind != TItemKind::Mark) {
        ++i;
    }
    return std::min(i, static_cast<int>(story.size()) - 1);
}

// The first index of the paragraph holding `index`.
int ParagraphStart(const TStory& story, int index) {
    int i = std::min(index, static_cast<int>(story.size()));
    while (i > 0 && story[static_cast<std::size_t>(i - 1)].kind != TItemKind::Mark) {
        --i;
    }
    return i;
}

bool IsWordChar(char16_t c) {
    return std::iswalnum(static_cast<wint_t>(c)) != 0 || c == u'_';
}

char16_t Lower(char16_t c) {
    return static_cast<char16_t>(std::towlower(static_cast<wint_t>(c)));
}

// A find or replacement pattern as items: u'\r' stands for a paragraph mark.
std::u16string Pattern(const WideString& text) {
    std::u16string out;
    const std::u16string& s = text.u16();
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != u'^') {
            out += s[i];
            continue;
        }
        const char16_t code = i + 1 < s.size() ? s[i + 1] : 0;
        if (code == u'p' || code == u'P') {
            out += u'\r';
        } else if (code == u't' || code == u'T') {
            out += u'\t';
        } else if (code == u'^') {
            out += u'^';
        } else {
            Refuse("The text holds a special character that is not valid: ^" +
                   WideString(std::u16string(1, code)).ToAnsi());
        }
        ++i;
    }
    return out;
}

// Puts the table in the place of the block whose story is `story`, between
// that story's parts before and after it; an empty part before it is left
// out.
void PlaceTable(std::vector<TBlock>& blocks, const TStory& story, TStory before,
                const std::shared_ptr<TTable>& table, TStory after) {
    std::size_t index = 0;
    while (&blocks[index].story != &story) {
        ++index;
    }
    std::vector<TBlock> added;
    if (!before.empty()) {
        added.push_back({std::move(before), nullptr});
    }
    added.push_back({TStory(), table});
    added.push_back({std::move(after), nullptr});
    blocks.erase(blocks.begin() + static_cast<long>(index));
    blocks.insert(blocks.begin() + static_cast<long>(index), added.begin(), added.end());
}

} // namespace

void Refuse(const AnsiString& message) {
    throw EOleException(message);
}

TDocument::TDocument() {
    TBlock block;
    block.story.push_back(Mark(Intern(TFontProps()), 0));
    blocks.push_back(std::move(block));
}

uint32_t TDocument::Intern(const TFontProps& font) {
    const auto found = fontIndex_.find(font);
    if (found != fontIndex_.end()) {
        return found->second;
    }
    const auto index = static_cast<uint32_t>(fonts.size());
    fonts.push_back(font);
    fontIndex_.emplace(font, index);
    return index;
}

void TDocument::Index() {
    if (indexed_) {
        return;
    }
    pieces_.clear();
    starts_.clear();
    int position = 0;
    for (TBlock& block : blocks) {
        if (!block.table) {
            pieces_.push_back({&block.story, nullptr, 0, 0, position});
            starts_[&block.story] = position;
            position += static_cast<int>(block.story.size());
            continue;
        }
        TTable& table = *block.table;
        for (int r = 0; r < table.rows; ++r) {
            for (int c = 0; c < table.cols; ++c) {
                TCell& cell = table.At(r, c);
                if (cell.covered) {
                    continue;
                }
                pieces_.push_back({&cell.story, &table, r, c, position});
                starts_[&cell.story] = position;
                position += static_cast<int>(cell.story.size());
            }
        }
    }
    end_ = position;
    indexed_ = true;
}

int TDocument::End() {
    Index();
    return end_;
}

int TDocument::StoryStart(const TStory* story) {
    Index();
    const auto found = starts_.find(story);
    return found == starts_.end() ? 0 : found->second;
}

const TDocument::Piece& TDocument::Locate(int position) {
    Index();
    auto it = std::upper_bound(pieces_.begin(), pieces_.end(), position,
                               [](int p, const Piece& piece) { return p < piece.start; });
    if (it != pieces_.begin()) {
        --it;
    }
    return *it;
}

const TItem& TDocument::ItemAt(int position) {
    const Piece& piece = Locate(position);
    const int local =
        std::clamp(position - piece.start, 0, static_cast<int>(piece.story->size()) - 1);
    return (*piece.story)[static_cast<std::size_t>(local)];
}

std::vector<std::shared_ptr<TTable>> TDocument::Tables() {
    std::vector<std::shared_ptr<TTable>> out;
    for (const TBlock& block : blocks) {
        if (block.table) {
            out.push_back(block.table);
        }
    }
    return out;
}

std::shared_ptr<TTable> TDocument::TableOf(const TTable* table) {
    for (const TBlock& block : blocks) {
        if (block.table.get() == table) {
            return block.table;
        }
    }
    return nullptr;
}

std::vector<TSegment> TDocument::WholeCellSegments(TTable& table, int column) {
    Index();
    std::vector<TSegment> out;
    for (int r = 0; r < table.rows; ++r) {
        for (int c = 0; c < table.cols; ++c) {
            TCell& cell = table.At(r, c);
            if (cell.covered || (column >= 0 && c != column)) {
                continue;
            }
            out.push_back({&cell.story, 0, static_cast<int>(cell.story.size()),
                           starts_[&cell.story], &table, r, c, true});
        }
    }
    return out;
}

std::vector<TSegment> TDocument::SpanSegments(int start, int end) {
    Index();
    std::vector<TSegment> out;
    if (start == end) {
        const Piece& piece = Locate(start);
        const int local = std::min(start - piece.start, static_cast<int>(piece.story->size()) - 1);
        out.push_back(
            {piece.story, local, local, piece.start, piece.table, piece.row, piece.col, false});
        return out;
    }
    for (const Piece& piece : pieces_) {
        const int length = static_cast<int>(piece.story->size());
        const int from = std::max(start, piece.start);
        const int to = std::min(end, piece.start + length);
        if (from >= to) {
            continue;
        }
        out.push_back({piece.story, from - piece.start, to - piece.start, piece.start, piece.table,
                       piece.row, piece.col,
                       piece.table && from == piece.start && to == piece.start + length});
    }
    return out;
}

std::vector<TSegment> TDocument::Resolve(const TTarget& target) {
    Index();
    switch (target.kind) {
    case TTarget::Whole:
        return SpanSegments(0, end_);
    case TTarget::Span:
        if (target.start < 0 || target.end > end_ || target.start > target.end) {
            Refuse("The range lies outside the document");
        }
        return SpanSegments(target.start, target.end);
    case TTarget::Cell:
    case TTarget::Table:
    case TTarget::Column: {
        const std::shared_ptr<TTable> table = target.table.lock();
        if (!table || table->deleted) {
            Refuse("The object has been deleted");
        }
        if (target.kind == TTarget::Table) {
            return WholeCellSegments(*table, -1);
        }
        if (target.kind == TTarget::Column) {
            return WholeCellSegments(*table, target.col);
        }
        TCell& cell = table->At(target.row, target.col);
        if (cell.covered) {
            Refuse("The cell has been merged into another");
        }
        return {{&cell.story, 0, static_cast<int>(cell.story.size()), starts_[&cell.story],
                 table.get(), target.row, target.col, true}};
    }
    case TTarget::Paragraph: {
        std::vector<TSegment> parts;
        for (const TSegment& s : Resolve(*target.parent)) {
            int from = ParagraphStart(*s.story, s.from);
            do {
                const int mark = MarkAfter(*s.story, from);
                parts.push_back({s.story, from, mark + 1, s.start, s.table, s.row, s.col, false});
                from = mark + 1;
            } while (from < s.to);
        }
        const int count = static_cast<int>(parts.size());
        const int k = target.paragraph < 0 ? count - 1 : target.paragraph - 1;
        if (k < 0 || k >= count) {
            Refuse("The requested member of the collection does not exist");
        }
        return {parts[static_cast<std::size_t>(k)]};
    }
    }
    return {};
}

void TDocument::Bounds(const TTarget& target, int& start, int& end) {
    const std::vector<TSegment> segs = Resolve(target);
    start = segs.front().start + segs.front().from;
    end = segs.back().start + segs.back().to;
}

WideString TDocument::Text(const TTarget& target) {
    std::u16string out;
    for (const TSegment& s : Resolve(target)) {
        for (int i = s.from; i < s.to; ++i) {
            const TItem& item = (*s.story)[static_cast<std::size_t>(i)];
            const bool cellEnd = s.table && i == static_cast<int>(s.story->size()) - 1;
            switch (item.kind) {
            case TItemKind::Char:
                out += item.ch;
                break;
            case TItemKind::Mark:
                out += cellEnd ? u'\a' : u'\r';
                break;
            default:
                out += u'\x01';
                break;
            }
        }
    }
    return WideString(std::move(out));
}

TStory TDocument::TextItems(const WideString& text, uint32_t font, uint8_t align) {
    TStory items;
    const std::u16string& s = text.u16();
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char16_t c = s[i];
        if (c == u'\r' || c == u'\n') {
            items.push_back(Mark(font, align));
            if (c == u'\r' && i + 1 < s.size() && s[i + 1] == u'\n') {
                ++i;
            }
            continue;
        }
        // Control characters other than tab and line break have no place
        // in a document's text.
        if (c < 0x20 && c != u'\t' && c != u'\v') {
            continue;
        }
        TItem item;
        item.ch = c;
        item.font = font;
        items.push_back(item);
    }
    return items;
}

void TDocument::SetText(const TTarget& target, const WideString& text) {
    std::vector<TSegment> segs = Resolve(target);
    const int docEnd = End();
    int start = 0;
    int end = 0;
    Bounds(target, start, end);
    const TItem first = ItemAt(start);
    if (segs.size() > 1) {
        if (start != 0 || end != docEnd) {
            Refuse("The range spans table cells");
        }
        // The whole body: tables go, one paragraph block holds the text.
        for (TBlock& block : blocks) {
            if (block.table) {
                block.table->deleted = true;
            }
        }
        const TItem& mark = (*segs.back().story).back();
        TStory story =
            TextItems(text, first.font, first.kind == TItemKind::Mark ? first.align : mark.align);
        story.push_back(mark);
        blocks.clear();
        blocks.push_back({std::move(story), nullptr});
        Touch();
        return;
    }
    TSegment& s = segs.front();
    TStory& story = *s.story;
    const int last = static_cast<int>(story.size()) - 1;
    const int from = std::min(s.from, last);
    const int to = std::min(s.to, last);
    const uint8_t align = story[static_cast<std::size_t>(MarkAfter(story, from))].align;
    TStory items = TextItems(text, story[static_cast<std::size_t>(from)].font, align);
    story.erase(story.begin() + from, story.begin() + to);
    story.insert(story.begin() + from, items.begin(), items.end());
    Touch();
}

void TDocument::InsertAt(int position, const TStory& items) {
    const Piece& piece = Locate(position);
    TStory& story = *piece.story;
    const int local = std::clamp(position - piece.start, 0, static_cast<int>(story.size()) - 1);
    story.insert(story.begin() + local, items.begin(), items.end());
    Touch();
}

void TDocument::InsertText(const TTarget& target, const WideString& text, bool after) {
    const std::vector<TSegment> segs = Resolve(target);
    const TSegment& s = after ? segs.back() : segs.front();
    TStory& story = *s.story;
    const int last = static_cast<int>(story.size()) - 1;
    // After a story's last mark (a cell's end, the mark before a table or
    // the document's last): before that mark, as every story ends with one.
    const int local = std::min(after ? s.to : s.from, last);
    const TItem& near = story[static_cast<std::size_t>(std::min(local, last))];
    const uint8_t align =
        story[static_cast<std::size_t>(MarkAfter(story, std::min(local, last)))].align;
    const TStory items = TextItems(text, near.font, align);
    story.insert(story.begin() + local, items.begin(), items.end());
    Touch();
}

bool TDocument::Replace(const TTarget& target, const WideString& find,
                        const WideString& replacement, bool matchCase, bool wholeWord, bool all) {
    const std::u16string pattern = Pattern(find);
    const std::u16string with = Pattern(replacement);
    if (pattern.empty()) {
        Refuse("The text to find is empty");
    }
    bool found = false;
    std::vector<TSegment> segs = Resolve(target);
    for (TSegment& s : segs) {
        TStory& story = *s.story;
        int to = s.to;
        int i = s.from;
        while (i + static_cast<int>(pattern.size()) <= to) {
            bool match = true;
            for (std::size_t k = 0; k < pattern.size() && match; ++k) {
                const TItem& item = story[static_cast<std::size_t>(i) + k];
                if (pattern[k] == u'\r') {
                    // The last mark of a story is never part of a match.
                    match = item.kind == TItemKind::Mark &&
                            i + static_cast<int>(k) < static_cast<int>(story.size()) - 1;
                } else if (item.kind != TItemKind::Char) {
                    match = false;
                } else {
                    match = matchCase ? item.ch == pattern[k] : Lower(item.ch) == Lower(pattern[k]);
                }
            }
            if (match && wholeWord) {
                const int after = i + static_cast<int>(pattern.size());
                const bool before =
                    i > 0 && story[static_cast<std::size_t>(i - 1)].kind == TItemKind::Char &&
                    IsWordChar(story[static_cast<std::size_t>(i - 1)].ch);
                const bool next = after < static_cast<int>(story.size()) &&
                                  story[static_cast<std::size_t>(after)].kind == TItemKind::Char &&
                                  IsWordChar(story[static_cast<std::size_t>(after)].ch);
                match = !before && !next;
            }
            if (!match) {
                ++i;
                continue;
            }
            found = true;
            const TItem base = story[static_cast<std::size_t>(i)];
            const uint8_t align = story[static_cast<std::size_t>(MarkAfter(story, i))].align;
            TStory items;
            for (char16_t c : with) {
                if (c == u'\r') {
                    items.push_back(Mark(base.font, align));
                } else {
                    TItem item;
                    item.ch = c;
                    item.font = base.font;
                    items.push_back(item);
                }
            }
            story.erase(story.begin() + i, story.begin() + i + static_cast<int>(pattern.size()));
            story.insert(story.begin() + i, items.begin(), items.end());
            Touch();
            to += static_cast<int>(items.size()) - static_cast<int>(pattern.size());
            i += static_cast<int>(items.size());
            if (!all) {
                return true;
            }
        }
    }
    return found;
}

std::shared_ptr<TTable> TDocument::ConvertToTable(const TTarget& target, char16_t separator,
                                                  int rows, int cols) {
    const std::vector<TSegment> segs = Resolve(target);
    if (segs.size() != 1 || segs.front().table) {
        Refuse("Only paragraphs outside a table can become a table");
    }
    const TSegment& s = segs.front();
    TStory& story = *s.story;
    const int last = static_cast<int>(story.size()) - 1;
    // The paragraphs the range touches, as [first, mark] index pairs.
    std::vector<std::pair<int, int>> paragraphs;
    int from = ParagraphStart(story, s.from);
    do {
        const int mark = MarkAfter(story, from);
        paragraphs.emplace_back(from, mark);
        from = mark + 1;
    } while (from < std::max(s.to, s.from + 1) && from <= last);
    // The story's last paragraph stays after the table when it is empty.
    if (paragraphs.size() > 1 && paragraphs.back().second == last &&
        paragraphs.back().first == last) {
        paragraphs.pop_back();
    }
    int fieldsMost = 1;
    std::vector<std::vector<TStory>> fields;
    for (const auto& [first, mark] : paragraphs) {
        std::vector<TStory> row(1);
        for (int i = first; i < mark; ++i) {
            const TItem& item = story[static_cast<std::size_t>(i)];
            if (item.kind == TItemKind::Char && item.ch == separator) {
                row.emplace_back();
            } else {
                row.back().push_back(item);
            }
        }
        for (TStory& cell : row) {
            cell.push_back(story[static_cast<std::size_t>(mark)]);
        }
        fieldsMost = std::max(fieldsMost, static_cast<int>(row.size()));
        fields.push_back(std::move(row));
    }
    const int paragraphCount = static_cast<int>(fields.size());
    if (rows <= 0) {
        rows = paragraphCount;
    }
    if (cols <= 0) {
        cols = fieldsMost;
    }
    if (rows < paragraphCount) {
        Refuse("The number of rows is smaller than the number of paragraphs");
    }
    if (cols > kMaxTableColumns || static_cast<long long>(rows) * cols > kMaxTableCells) {
        Refuse("The table is too large");
    }
    auto table = std::make_shared<TTable>();
    table->rows = rows;
    table->cols = cols;
    table->cells.resize(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols));
    table->widths.assign(static_cast<std::size_t>(cols), 0.0);
    const TItem lastMark = story[static_cast<std::size_t>(paragraphs.back().second)];
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            TStory& cell = table->At(r, c).story;
            if (r < paragraphCount) {
                std::vector<TStory>& row = fields[static_cast<std::size_t>(r)];
                if (c < static_cast<int>(row.size())) {
                    cell = std::move(row[static_cast<std::size_t>(c)]);
                }
                // Fields past the last column stay in it, tab-separated.
                if (c == cols - 1) {
                    for (std::size_t k = static_cast<std::size_t>(cols); k < row.size(); ++k) {
                        cell.insert(cell.end() - 1,
                                    TItem{TItemKind::Char, separator, 0, cell.back().font, 0});
                        cell.insert(cell.end() - 1, row[k].begin(), row[k].end() - 1);
                    }
                }
            }
            if (cell.empty()) {
                cell.push_back(lastMark);
            }
        }
    }
    // The story splits around the table; a table is always followed by a
    // paragraph.
    const int cutFrom = paragraphs.front().first;
    const int cutTo = paragraphs.back().second + 1;
    TStory before(story.begin(), story.begin() + cutFrom);
    TStory after(story.begin() + cutTo, story.end());
    if (after.empty()) {
        after.push_back(lastMark);
    }
    PlaceTable(blocks, story, std::move(before), table, std::move(after));
    Touch();
    return table;
}

std::shared_ptr<TTable> TDocument::AddTable(const TTarget& target, int rows, int cols) {
    if (rows < 1 || cols < 1 || cols > kMaxTableColumns ||
        static_cast<long long>(rows) * cols > kMaxTableCells) {
        Refuse("The number of rows or columns is out of range");
    }
    const std::vector<TSegment> segs = Resolve(target);
    const TSegment& s = segs.front();
    if (s.table) {
        Refuse("A table cannot be placed inside a table");
    }
    TStory& story = *s.story;
    int cut = ParagraphStart(story, s.from);
    if (cut != s.from) {
        // Mid-paragraph: the paragraph splits there.
        const TItem& mark = story[static_cast<std::size_t>(MarkAfter(story, s.from))];
        story.insert(story.begin() + s.from, Mark(mark.font, mark.align));
        cut = s.from + 1;
    }
    const TItem mark = story[static_cast<std::size_t>(MarkAfter(story, cut))];
    auto table = std::make_shared<TTable>();
    table->rows = rows;
    table->cols = cols;
    table->cells.resize(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols));
    table->widths.assign(static_cast<std::size_t>(cols), 0.0);
    for (TCell& cell : table->cells) {
        cell.story.push_back(Mark(mark.font, 0));
    }
    TStory before(story.begin(), story.begin() + cut);
    TStory after(story.begin() + cut, story.end());
    PlaceTable(blocks, story, std::move(before), table, std::move(after));
    Touch();
    return table;
}

void TDocument::Merge(TTable& table, int row1, int col1, int row2, int col2) {
    const int top = std::min(row1, row2);
    const int bottom = std::max(row1, row2);
    const int left = std::min(col1, col2);
    const int right = std::max(col1, col2);
    // Every merged area the rectangle touches must lie wholly inside it.
    for (int r = top; r <= bottom; ++r) {
        for (int c = left; c <= right; ++c) {
            const TCell& cell = table.At(r, c);
            if (cell.covered || r + cell.rowSpan - 1 > bottom || c + cell.colSpan - 1 > right) {
                Refuse("Cells that overlap a merged area cannot be merged");
            }
        }
    }
    TCell& origin = table.At(top, left);
    for (int r = top; r <= bottom; ++r) {
        for (int c = left; c <= right; ++c) {
            if (r == top && c == left) {
                continue;
            }
            TCell& cell = table.At(r, c);
            // A cell's text joins the merged cell as paragraphs of its own.
            if (cell.story.size() > 1) {
                const bool originEmpty = origin.story.size() == 1;
                TStory moved = cell.story;
                if (originEmpty) {
                    origin.story = std::move(moved);
                } else {
                    origin.story.insert(origin.story.end(), moved.begin(), moved.end());
                    // The origin's end mark now ends a paragraph; the moved
                    // cell's end ends the merged cell.
                }
            }
            cell.covered = true;
            cell.story.assign(1, cell.story.back());
        }
    }
    origin.rowSpan = bottom - top + 1;
    origin.colSpan = right - left + 1;
    Touch();
}

int32_t ColorOfIndex(int index) {
    static const int32_t palette[] = {kUnset,   0x000000, 0xFF0000, 0xFFFF00, 0x00FF00, 0xFF00FF,
                                      0x0000FF, 0x00FFFF, 0xFFFFFF, 0x800000, 0x808000, 0x008000,
                                      0x800080, 0x000080, 0x008080, 0x808080, 0xC0C0C0};
    if (index < 0 || index > 16) {
        Refuse("The colour index is out of range");
    }
    return palette[index];
}

int IndexOfColor(int32_t color) {
    for (int i = 1; i <= 16; ++i) {
        if (ColorOfIndex(i) == color) {
            return i;
        }
    }
    return 0;
}

} // namespace office_word
