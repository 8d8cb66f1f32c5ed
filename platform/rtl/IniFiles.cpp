#include "IniFiles.h"

#include "FileUtils.h"
#include "SysUtils.h"

#include <charconv>
#include <string_view>

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view StripBlanks(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && IsBlank(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

std::string LowerKey(const AnsiString& name) {
    return name.LowerCase().std_str();
}

bool HasLineBreak(std::string_view s) {
    return s.find_first_of("\r\n") != std::string_view::npos;
}

// A key that begins with '[' is written unless its line would read back as a
// section header: the reader takes such a line as a key, so dropping it
// would lose what was read.
bool CanWriteEntry(const AnsiString& key, const AnsiString& value) {
    const std::string_view k = StripBlanks(key.view());
    if (k.empty() || k.front() == ';' || k.find_first_of("=\r\n") != std::string_view::npos ||
        HasLineBreak(value.view())) {
        return false;
    }
    const std::string_view v = StripBlanks(value.view());
    return k.front() != '[' || v.empty() || v.back() != ']';
}

bool ParseHex(std::string_view digits, int& value) {
    if (digits.empty()) {
        return false;
    }
    uint64_t parsed = 0;
    const auto res = std::from_chars(digits.data(), digits.data() + digits.size(), parsed, 16);
    if (res.ec != std::errc() || res.ptr != digits.data() + digits.size() || parsed > 0xFFFFFFFFu) {
        return false;
    }
    // Colours and masks are stored as 32-bit patterns: 0xFFFFFFFF is -1.
    value = static_cast<int32_t>(static_cast<uint32_t>(parsed));
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// TCustomIniFile

int TCustomIniFile::ReadInteger(const AnsiString& section, const AnsiString& ident, int def) const {
    const AnsiString text = ReadString(section, ident, AnsiString());
    const std::string_view s = StripBlanks(text.view());
    int value = 0;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        return ParseHex(s.substr(2), value) ? value : def;
    }
    return TryStrToInt(AnsiString(s), value) ? value : def;
}

void TCustomIniFile::WriteInteger(const AnsiString& section, const AnsiString& ident, int value) {
    WriteString(section, ident, IntToStr(value));
}

bool TCustomIniFile::ReadBool(const AnsiString& section, const AnsiString& ident, bool def) const {
    return ReadInteger(section, ident, def ? 1 : 0) != 0;
}

void TCustomIniFile::WriteBool(const AnsiString& section, const AnsiString& ident, bool value) {
    WriteString(section, ident, value ? "1" : "0");
}

double TCustomIniFile::ReadFloat(const AnsiString& section, const AnsiString& ident,
                                 double def) const {
    const AnsiString text = ReadString(section, ident, AnsiString());
    double value = 0;
    return TryStrToFloat(text, value) ? value : def;
}

bool TCustomIniFile::SectionExists(const AnsiString& section) const {
    TStringList keys;
    ReadSection(section, &keys);
    return keys.Count() > 0;
}

bool TCustomIniFile::ValueExists(const AnsiString& section, const AnsiString& ident) const {
    TStringList keys;
    ReadSection(section, &keys);
    return keys.IndexOf(ident) >= 0;
}

// ---------------------------------------------------------------------------
// TMemIniFile

void TMemIniFile::Section::Reindex() {
    index.clear();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        index.emplace(LowerKey(entries[i].key), i);
    }
}

TMemIniFile::TMemIniFile(const AnsiString& fileName) : TCustomIniFile(fileName) {
    TStringList lines;
    try {
        lines.LoadFromFile(fileName);
    } catch (const EStreamError&) {
        // A missing or unreadable file is an empty one; UpdateFile creates it.
        return;
    }
    SetStrings(&lines);
}

void TMemIniFile::Clear() {
    sections_.clear();
    sectionIndex_.clear();
}

void TMemIniFile::ReindexSections() {
    sectionIndex_.clear();
    for (std::size_t i = 0; i < sections_.size(); ++i) {
        sectionIndex_.emplace(LowerKey(sections_[i].name), i);
    }
}

const TMemIniFile::Section* TMemIniFile::FindSection(const AnsiString& name) const {
    const auto it = sectionIndex_.find(LowerKey(name));
    return it == sectionIndex_.end() ? nullptr : &sections_[it->second];
}

TMemIniFile::Section* TMemIniFile::FindSection(const AnsiString& name) {
    const auto it = sectionIndex_.find(LowerKey(name));
    return it == sectionIndex_.end() ? nullptr : &sections_[it->second];
}

TMemIniFile::Section& TMemIniFile::AddSection(const AnsiString& name) {
    if (Section* existing = FindSection(name)) {
        return *existing;
    }
    sections_.push_back(Section{name, {}, {}});
    sectionIndex_.emplace(LowerKey(name), sections_.size() - 1);
    return sections_.back();
}

void TMemIniFile::SetStrings(const TStrings* strings) {
    Clear();
    Section* current = nullptr;
    for (int i = 0; i < strings->Count(); ++i) {
        std::string_view line = strings->Get(i).view();
        if (i == 0 && line.starts_with("\xEF\xBB\xBF")) {
            line.remove_prefix(3);
        }
        line = StripBlanks(line);
        if (line.empty() || line.front() == ';') {
            continue;
        }
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            current = &AddSection(AnsiString(StripBlanks(line.substr(1, line.size() - 2))));
            continue;
        }
        const std::size_t eq = line.find('=');
        if (!current || eq == std::string_view::npos) {
            continue;
        }
        const AnsiString key(StripBlanks(line.substr(0, eq)));
        if (key.IsEmpty()) {
            continue;
        }
        if (current->index.emplace(LowerKey(key), current->entries.size()).second) {
            current->entries.push_back(Entry{key, AnsiString(StripBlanks(line.substr(eq + 1)))});
        }
    }
}

void TMemIniFile::GetStrings(TStrings* strings) const {
    strings->Clear();
    bool first = true;
    for (const Section& section : sections_) {
        if (HasLineBreak(section.name.view())) {
            continue;
        }
        if (!first) {
            strings->Add(AnsiString());
        }
        first = false;
        strings->Add("[" + section.name + "]");
        for (const Entry& entry : section.entries) {
            if (CanWriteEntry(entry.key, entry.value)) {
                strings->Add(entry.key + "=" + entry.value);
            }
        }
    }
}

void TMemIniFile::UpdateFile() {
    TStringList lines;
    GetStrings(&lines);
    // Written beside the old file and renamed over it: the program writes its
    // settings while it closes, and a full disk then must not cost the user
    // the settings they had.
    ReplaceFileContents(FileName(), lines.GetText().view());
}

AnsiString TMemIniFile::ReadString(const AnsiString& section, const AnsiString& ident,
                                   const AnsiString& def) const {
    const Section* s = FindSection(section);
    if (!s) {
        return def;
    }
    const auto it = s->index.find(LowerKey(ident));
    return it == s->index.end() ? def : s->entries[it->second].value;
}

void TMemIniFile::WriteString(const AnsiString& section, const AnsiString& ident,
                              const AnsiString& value) {
    Section& s = AddSection(section);
    const auto [it, added] = s.index.emplace(LowerKey(ident), s.entries.size());
    if (added) {
        s.entries.push_back(Entry{ident, value});
    } else {
        s.entries[it->second].value = value;
    }
}

void TMemIniFile::ReadSection(const AnsiString& section, TStrings* strings) const {
    strings->Clear();
    if (const Section* s = FindSection(section)) {
        for (const Entry& entry : s->entries) {
            strings->Add(entry.key);
        }
    }
}

void TMemIniFile::ReadSections(TStrings* strings) const {
    strings->Clear();
    for (const Section& section : sections_) {
        strings->Add(section.name);
    }
}

bool TMemIniFile::ValueExists(const AnsiString& section, const AnsiString& ident) const {
    const Section* s = FindSection(section);
    return s && s->index.count(LowerKey(ident)) > 0;
}

void TMemIniFile::EraseSection(const AnsiString& section) {
    const auto it = sectionIndex_.find(LowerKey(section));
    if (it == sectionIndex_.end()) {
        return;
    }
    sections_.erase(sections_.begin() + static_cast<std::ptrdiff_t>(it->second));
    ReindexSections();
}

void TMemIniFile::DeleteKey(const AnsiString& section, const AnsiString& ident) {
    Section* s = FindSection(section);
    if (!s) {
        return;
    }
    const auto it = s->index.find(LowerKey(ident));
    if (it == s->index.end()) {
        return;
    }
    s->entries.erase(s->entries.begin() + static_cast<std::ptrdiff_t>(it->second));
    s->Reindex();
}

// ---------------------------------------------------------------------------
// TIniFile

AnsiString TIniFile::ReadString(const AnsiString& section, const AnsiString& ident,
                                const AnsiString& def) const {
    return TMemIniFile(FileName()).ReadString(section, ident, def);
}

void TIniFile::WriteString(const AnsiString& section, const AnsiString& ident,
                           const AnsiString& value) {
    TMemIniFile file(FileName());
    file.WriteString(section, ident, value);
    file.UpdateFile();
}

void TIniFile::ReadSection(const AnsiString& section, TStrings* strings) const {
    TMemIniFile(FileName()).ReadSection(section, strings);
}

void TIniFile::ReadSections(TStrings* strings) const {
    TMemIniFile(FileName()).ReadSections(strings);
}

bool TIniFile::ValueExists(const AnsiString& section, const AnsiString& ident) const {
    return TMemIniFile(FileName()).ValueExists(section, ident);
}

void TIniFile::EraseSection(const AnsiString& section) {
    TMemIniFile file(FileName());
    TStringList names;
    file.ReadSections(&names);
    if (names.IndexOf(section) < 0) {
        return;
    }
    file.EraseSection(section);
    file.UpdateFile();
}

void TIniFile::DeleteKey(const AnsiString& section, const AnsiString& ident) {
    TMemIniFile file(FileName());
    if (!file.ValueExists(section, ident)) {
        return;
    }
    file.DeleteKey(section, ident);
    file.UpdateFile();
}
