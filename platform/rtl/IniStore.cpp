#include "IniStore.h"

#include "SysUtils.h"

#include <algorithm>
#include <cstring>

namespace inistore {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Names and values are mostly a few bytes long, where a byte loop is
// quicker than the library's search called once per character sought.
constexpr std::size_t kShort = 24;

bool HasLineBreak(std::string_view s) {
    if (s.size() > kShort) {
        return s.find('\r') != std::string_view::npos || s.find('\n') != std::string_view::npos;
    }
    for (const char c : s) {
        if (c == '\r' || c == '\n') {
            return true;
        }
    }
    return false;
}

bool HasEqualsOrLineBreak(std::string_view s) {
    if (s.size() > kShort) {
        return s.find('=') != std::string_view::npos || HasLineBreak(s);
    }
    for (const char c : s) {
        if (c == '=' || c == '\r' || c == '\n') {
            return true;
        }
    }
    return false;
}

// A key that begins with '[' is written unless its line would read back as a
// section header: the reader takes such a line as a key, so dropping it
// would lose what was read.
bool CanWriteEntry(std::string_view key, std::string_view value) {
    const std::string_view k = StripBlanks(key);
    if (k.empty() || k.front() == ';' || HasEqualsOrLineBreak(k) || HasLineBreak(value)) {
        return false;
    }
    if (k.front() != '[') {
        return true;
    }
    const std::string_view v = StripBlanks(value);
    return v.empty() || v.back() != ']';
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

namespace {

// A guess at the keys ('=') or the sections ('[') a text holds, to size the
// tables for at once: how often the byte occurs, but no more than one per 16
// bytes, so that a value full of them, or lines of nothing else, cost no
// table larger than the text (lines of real files are longer than that; a
// text of shorter ones grows its tables as it is read).
std::size_t LikelyLinesWith(std::string_view text, char c) {
    const std::size_t most = text.size() / 16;
    std::size_t n = 0;
    for (const char *p = text.data(), *end = p + text.size();
         n < most &&
         (p = static_cast<const char*>(std::memchr(p, c, static_cast<std::size_t>(end - p))));
         ++p) {
        ++n;
    }
    return n;
}

} // namespace

Store::Store(std::string text) : text_(std::move(text)) {
    const std::string_view all = text_;
    // Tables sized for the text at once: filed as they grow, every name would
    // be hashed again at each doubling.
    sectionIndex_.Reserve(LikelyLinesWith(all, '['));
    entryIndex_.Reserve(LikelyLinesWith(all, '='));
    // Lines end at CR LF, LF or CR, as a string list reads them. The next CR
    // and the next LF are each searched for once and kept until passed, so
    // that a text of one kind of line end is not searched to its end for the
    // other at every line.
    const std::size_t size = all.size();
    auto next = [&](char c, std::size_t from) {
        const void* hit = std::memchr(all.data() + from, c, size - from);
        return hit != nullptr ? static_cast<std::size_t>(static_cast<const char*>(hit) - all.data())
                              : size;
    };
    std::size_t nextLf = next('\n', 0);
    std::size_t nextCr = next('\r', 0);
    std::size_t start = 0;
    while (start < size) {
        if (nextLf < start) {
            nextLf = next('\n', start);
        }
        if (nextCr < start) {
            nextCr = next('\r', start);
        }
        const std::size_t end = std::min(nextLf, nextCr);
        ParseLine(all.substr(start, end - start), start);
        if (end == size) {
            break;
        }
        start = end + 1;
        if (all[end] == '\r' && start < size && all[start] == '\n') {
            ++start;
        }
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
    // Rather than grow a table that is half garbage, file the rest anew.
    if (entryIndex_.Full() && filedGarbage_ * 2 >= entryIndex_.Size()) {
        RefileEntries();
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

void Store::RefileEntries() {
    entryIndex_.Refile(liveEntries_, [&](const auto& place) {
        for (std::size_t i = 0; i < sections_.Size(); ++i) {
            const auto s = static_cast<uint32_t>(i);
            if (sections_[s].erased) {
                continue;
            }
            for (uint32_t e = sections_[s].first; e != kNone; e = entries_[e].next) {
                if (!Dead(e)) {
                    place(e, EntryHash(s, Key(e)));
                }
            }
        }
    });
    filedGarbage_ = 0;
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
    // Values come in runs of one section: the name given as the last one
    // was, byte for byte, is that section without a look-up.
    uint32_t s = lastSet_;
    if (s == kNone || SectionName(s) != section) {
        const uint64_t sectionHash = rtlindex::CaselessHash(section);
        s = FindSection(section, sectionHash);
        if (s == kNone) {
            const uint32_t nameLength = Length(section);
            s = AddSection(Keep(section), nameLength, sectionHash);
        }
        lastSet_ = s;
    }
    const uint64_t hash = EntryHash(s, key);
    const uint32_t e = FindEntry(s, key, hash);
    if (e == kNone) {
        const uint32_t keyLength = Length(key);
        const uint64_t keyAt = Keep(key);
        AddEntry(s, keyAt, keyLength, Keep(value), valueLength, hash);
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
    const uint64_t hash = rtlindex::CaselessHash(section);
    const uint32_t s = FindSection(section, hash);
    if (s == kNone) {
        return false;
    }
    EraseSectionAt(s, hash);
    CompactIfWasteful();
    return true;
}

void Store::EraseSectionsStartingWith(std::string_view prefix) {
    for (std::size_t i = 0; i < sections_.Size(); ++i) {
        const auto s = static_cast<uint32_t>(i);
        if (!sections_[s].erased && SectionName(s).starts_with(prefix)) {
            EraseSectionAt(s, rtlindex::CaselessHash(SectionName(s)));
        }
    }
    CompactIfWasteful();
}

void Store::EraseSectionAt(uint32_t s, uint64_t hash) {
    // The section's entries stay filed, unreachable: a look-up names a live
    // section, and this one's number is never given again. Taking each out
    // would mean hashing each key again; they go when the table would grow
    // with them making half of it, or when the store is compacted.
    for (uint32_t e = sections_[s].first; e != kNone; e = entries_[e].next) {
        if (!Dead(e)) {
            --liveEntries_;
            ++filedGarbage_;
        }
    }
    sectionIndex_.Erase(s, hash);
    sections_[s].erased = true;
    --liveSections_;
    if (current_ == s) {
        current_ = kNone;
    }
    if (lastSet_ == s) {
        lastSet_ = kNone;
    }
}

bool Store::DeleteKey(std::string_view section, std::string_view key) {
    const uint32_t s = FindSection(section);
    if (s == kNone) {
        return false;
    }
    const uint64_t hash = EntryHash(s, key);
    const uint32_t e = FindEntry(s, key, hash);
    if (e == kNone) {
        return false;
    }
    entryIndex_.Erase(e, hash);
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
    // Every name and value kept lies in its own bytes of the two texts, so
    // these with the brackets, separators and line ends are room enough:
    // the lines are copied into it in one walk, without measuring them first.
    std::string out;
    std::size_t room = text_.size() + written_.size() + liveSections_ * 6 + liveEntries_ * 3;
    out.resize(room);
    std::size_t at = 0;
    auto put = [&](std::string_view bytes) {
        if (bytes.size() > room - at) {
            // Not reached while the bound above holds; kept safe regardless.
            room = std::max(room * 2, at + bytes.size());
            out.resize(room);
        }
        std::memcpy(out.data() + at, bytes.data(), bytes.size());
        at += bytes.size();
    };
    bool first = true;
    for (std::size_t i = 0; i < sections_.Size(); ++i) {
        const auto s = static_cast<uint32_t>(i);
        if (sections_[s].erased) {
            continue;
        }
        const std::string_view name = SectionName(s);
        if (HasLineBreak(name)) {
            continue;
        }
        put(first ? std::string_view("[") : std::string_view("\r\n["));
        first = false;
        put(name);
        put("]\r\n");
        for (uint32_t e = sections_[s].first; e != kNone; e = entries_[e].next) {
            if (Dead(e)) {
                continue;
            }
            const std::string_view key = Key(e);
            const std::string_view value = Value(e);
            if (CanWriteEntry(key, value)) {
                put(key);
                put("=");
                put(value);
                put("\r\n");
            }
        }
    }
    out.resize(at);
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
