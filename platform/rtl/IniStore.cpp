#include "IniStore.h"

#include "SysUtils.h"

namespace inistore {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

bool HasLineBreak(std::string_view s) {
    return s.find_first_of("\r\n") != std::string_view::npos;
}

// A key that begins with '[' is written unless its line would read back as a
// section header: the reader takes such a line as a key, so dropping it
// would lose what was read.
bool CanWriteEntry(std::string_view key, std::string_view value) {
    const std::string_view k = StripBlanks(key);
    if (k.empty() || k.front() == ';' || k.find_first_of("=\r\n") != std::string_view::npos ||
        HasLineBreak(value)) {
        return false;
    }
    const std::string_view v = StripBlanks(value);
    return k.front() != '[' || v.empty() || v.back() != ']';
}

uint32_t Length(std::string_view s) {
    // The kept lengths are 32 bits; nothing read from a file comes near.
    if (s.size() >= UINT32_MAX) {
        throw Exception("An ini file name or value of 4 GiB or more cannot be kept");
    }
    return static_cast<uint32_t>(s.size());
}

} // namespace

std::string_view StripBlanks(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && IsBlank(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

Store::Store(std::string text) : text_(std::move(text)) {
    const std::string_view all = text_;
    // Lines end at CR LF, LF or CR, as a string list reads them.
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < all.size()) {
        const char c = all[i];
        if (c != '\r' && c != '\n') {
            ++i;
            continue;
        }
        ParseLine(all.substr(start, i - start), start);
        if (c == '\r' && i + 1 < all.size() && all[i + 1] == '\n') {
            ++i;
        }
        start = ++i;
    }
    if (start < all.size()) {
        ParseLine(all.substr(start), start);
    }
}

void Store::AddLine(std::string_view line) {
    const uint32_t length = Length(line);
    const uint64_t at = Keep(line);
    ParseLine(View(at, length), at);
}

std::string_view Store::View(uint64_t at, uint32_t length) const {
    if (at & kWritten) {
        return std::string_view(written_).substr(at & ~kWritten, length);
    }
    return std::string_view(text_).substr(at, length);
}

std::string_view Store::SectionName(uint32_t s) const {
    return View(sections_[s].name, sections_[s].nameLength);
}

std::string_view Store::Key(uint32_t e) const {
    return View(entries_[e].key, entries_[e].keyLength);
}

std::string_view Store::Value(uint32_t e) const {
    return View(entries_[e].value, entries_[e].valueLength);
}

uint64_t Store::EntryHash(uint32_t section, std::string_view key) const {
    return rtlindex::HashWith(rtlindex::CaselessHash(key), section);
}

uint64_t Store::Keep(std::string_view bytes) {
    const uint64_t at = written_.size();
    written_.append(bytes);
    return at | kWritten;
}

void Store::ParseLine(std::string_view line, uint64_t at) {
    const char* const base = line.data();
    auto offset = [&](std::string_view part) {
        return at + static_cast<uint64_t>(part.data() - base);
    };
    if (!readLine_ && line.starts_with("\xEF\xBB\xBF")) {
        line.remove_prefix(3);
    }
    readLine_ = true;
    line = StripBlanks(line);
    if (line.empty() || line.front() == ';') {
        return;
    }
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
        const std::string_view name = StripBlanks(line.substr(1, line.size() - 2));
        const uint64_t hash = rtlindex::CaselessHash(name);
        current_ = FindSection(name, hash);
        if (current_ == kNone) {
            current_ = AddSection(offset(name), Length(name), hash);
        }
        return;
    }
    const std::size_t eq = line.find('=');
    if (current_ == kNone || eq == std::string_view::npos) {
        return;
    }
    const std::string_view key = StripBlanks(line.substr(0, eq));
    if (key.empty()) {
        return;
    }
    const uint64_t hash = EntryHash(current_, key);
    if (FindEntry(current_, key, hash) != kNone) {
        return;
    }
    const std::string_view value = StripBlanks(line.substr(eq + 1));
    AddEntry(current_, offset(key), Length(key), offset(value), Length(value), hash);
}

uint32_t Store::FindSection(std::string_view name, uint64_t hash) const {
    return sectionIndex_.Find(
        hash, [&](uint32_t s) { return rtlindex::CaselessEqual(SectionName(s), name); });
}

uint32_t Store::FindEntry(uint32_t section, std::string_view key, uint64_t hash) const {
    return entryIndex_.Find(hash, [&](uint32_t e) {
        return entries_[e].section == section && rtlindex::CaselessEqual(Key(e), key);
    });
}

uint32_t Store::AddSection(uint64_t name, uint32_t length, uint64_t hash) {
    if (sections_.Size() >= kNone - 1) {
        throw Exception("Too many ini file sections");
    }
    const auto s = static_cast<uint32_t>(sections_.Size());
    Section section;
    section.name = name;
    section.nameLength = length;
    sections_.PushBack(section);
    sectionIndex_.Insert(
        s, hash, [&](uint32_t other) { return rtlindex::CaselessHash(SectionName(other)); });
    ++liveSections_;
    return s;
}

void Store::AddEntry(uint32_t section, uint64_t key, uint32_t keyLength, uint64_t value,
                     uint32_t valueLength, uint64_t hash) {
    if (entries_.Size() >= kNone - 1) {
        throw Exception("Too many ini file keys");
    }
    const auto e = static_cast<uint32_t>(entries_.Size());
    Entry entry;
    entry.key = key;
    entry.keyLength = keyLength;
    entry.value = value;
    entry.valueLength = valueLength;
    entry.section = section;
    entries_.PushBack(entry);
    Section& s = sections_[section];
    if (s.last == kNone) {
        s.first = e;
    } else {
        entries_[s.last].next = e;
    }
    s.last = e;
    entryIndex_.Insert(
        e, hash, [&](uint32_t other) { return EntryHash(entries_[other].section, Key(other)); });
    ++liveEntries_;
}

std::optional<std::string_view> Store::Find(std::string_view section, std::string_view key) const {
    const uint32_t s = FindSection(section);
    if (s == kNone) {
        return std::nullopt;
    }
    const uint32_t e = FindEntry(s, key);
    if (e == kNone) {
        return std::nullopt;
    }
    return Value(e);
}

void Store::Set(std::string_view section, std::string_view key, std::string_view value) {
    const uint32_t valueLength = Length(value);
    uint32_t s = FindSection(section);
    if (s == kNone) {
        const uint32_t nameLength = Length(section);
        s = AddSection(Keep(section), nameLength, rtlindex::CaselessHash(section));
    }
    const uint32_t e = FindEntry(s, key);
    if (e == kNone) {
        const uint32_t keyLength = Length(key);
        const uint64_t keyAt = Keep(key);
        AddEntry(s, keyAt, keyLength, Keep(value), valueLength, EntryHash(s, key));
        return;
    }
    Entry& entry = entries_[e];
    if (entry.value & kWritten) {
        wastedBytes_ += entry.valueLength;
    }
    entry.value = Keep(value);
    entry.valueLength = valueLength;
    CompactIfWasteful();
}

bool Store::EraseSection(std::string_view section) {
    const uint32_t s = FindSection(section);
    if (s == kNone) {
        return false;
    }
    auto entryHash = [&](uint32_t e) { return EntryHash(entries_[e].section, Key(e)); };
    for (uint32_t e = sections_[s].first; e != kNone; e = entries_[e].next) {
        if (!Dead(e)) {
            entryIndex_.Erase(e, entryHash(e), entryHash);
            --liveEntries_;
        }
    }
    sectionIndex_.Erase(s, rtlindex::CaselessHash(SectionName(s)),
                        [&](uint32_t other) { return rtlindex::CaselessHash(SectionName(other)); });
    sections_[s].erased = true;
    --liveSections_;
    if (current_ == s) {
        current_ = kNone;
    }
    CompactIfWasteful();
    return true;
}

bool Store::DeleteKey(std::string_view section, std::string_view key) {
    const uint32_t s = FindSection(section);
    const uint32_t e = s == kNone ? kNone : FindEntry(s, key);
    if (e == kNone) {
        return false;
    }
    auto entryHash = [&](uint32_t other) { return EntryHash(entries_[other].section, Key(other)); };
    entryIndex_.Erase(e, entryHash(e), entryHash);
    // The entry stays in its section's chain, marked, until the store is
    // compacted: unlinking it would mean walking the chain.
    entries_[e].keyLength = kDeadKey;
    --liveEntries_;
    CompactIfWasteful();
    return true;
}

void Store::ForEachKey(std::string_view section,
                       const std::function<void(std::string_view)>& visit) const {
    const uint32_t s = FindSection(section);
    if (s == kNone) {
        return;
    }
    for (uint32_t e = sections_[s].first; e != kNone; e = entries_[e].next) {
        if (!Dead(e)) {
            visit(Key(e));
        }
    }
}

void Store::ForEachSection(const std::function<void(std::string_view)>& visit) const {
    for (std::size_t s = 0; s < sections_.Size(); ++s) {
        if (!sections_[s].erased) {
            visit(SectionName(static_cast<uint32_t>(s)));
        }
    }
}

void Store::ForEachLine(const std::function<void(std::string_view)>& visit) const {
    bool first = true;
    std::string line;
    for (std::size_t i = 0; i < sections_.Size(); ++i) {
        const auto s = static_cast<uint32_t>(i);
        if (sections_[s].erased || HasLineBreak(SectionName(s))) {
            continue;
        }
        if (!first) {
            visit(std::string_view());
        }
        first = false;
        line.assign("[").append(SectionName(s)).append("]");
        visit(line);
        for (uint32_t e = sections_[s].first; e != kNone; e = entries_[e].next) {
            if (!Dead(e) && CanWriteEntry(Key(e), Value(e))) {
                line.assign(Key(e)).append("=").append(Value(e));
                visit(line);
            }
        }
    }
}

std::string Store::Serialize() const {
    // Room for what is kept, bar the brackets, separators and line ends that
    // the growth of the string then takes: one walk over the lines instead of
    // a second to measure them.
    std::string out;
    out.reserve(text_.size() + written_.size());
    ForEachLine([&](std::string_view line) { out.append(line).append("\r\n"); });
    return out;
}

void Store::CompactIfWasteful() {
    const std::size_t deadEntries = entries_.Size() - liveEntries_;
    const std::size_t deadSections = sections_.Size() - liveSections_;
    if (deadEntries <= liveEntries_ + 4096 && deadSections <= liveSections_ + 4096 &&
        wastedBytes_ <= written_.size() - wastedBytes_ + 65536) {
        return;
    }
    // Everything still in use, copied in order into a store of its own.
    Store fresh;
    fresh.readLine_ = readLine_;
    for (std::size_t i = 0; i < sections_.Size(); ++i) {
        const auto s = static_cast<uint32_t>(i);
        if (sections_[s].erased) {
            continue;
        }
        const std::string_view name = SectionName(s);
        const uint32_t ns = fresh.AddSection(fresh.Keep(name), static_cast<uint32_t>(name.size()),
                                             rtlindex::CaselessHash(name));
        if (current_ == s) {
            fresh.current_ = ns;
        }
        for (uint32_t e = sections_[s].first; e != kNone; e = entries_[e].next) {
            if (!Dead(e)) {
                const std::string_view key = Key(e);
                const std::string_view value = Value(e);
                const uint64_t keyAt = fresh.Keep(key);
                fresh.AddEntry(ns, keyAt, static_cast<uint32_t>(key.size()), fresh.Keep(value),
                               static_cast<uint32_t>(value.size()), fresh.EntryHash(ns, key));
            }
        }
    }
    *this = std::move(fresh);
}

} // namespace inistore
