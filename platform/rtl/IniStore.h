#pragma once
// The parse of one ini text behind TMemIniFile and TIniFile (see IniFiles.h
// for the syntax and its rules). Private to the runtime layer.
//
// The text read is kept whole and the sections and keys point into it, so
// that a parse costs the text plus some 50 bytes per key and per section:
// a file of two million keys or a million sections stays within a small
// multiple of its size. Names and values written later are kept in a second
// text beside it; what a change or a removal leaves behind is reclaimed once
// it outweighs what is still in use.

#include "NameIndex.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace inistore {

// The text without the blanks (spaces and tabs) at either end, as ini lines,
// names and values are read.
std::string_view StripBlanks(std::string_view s);

class Store {
public:
    Store() = default;
    // Reads the ini text, which the store keeps.
    explicit Store(std::string text);
    Store(Store&&) = default;
    Store& operator=(Store&&) = default;

    // Reads one more line of ini text; line breaks inside it stay in it.
    void AddLine(std::string_view line);
    // Room for this many bytes of lines still to be added.
    void Reserve(std::size_t bytes) { written_.reserve(written_.size() + bytes); }

    // The text this store was read from, as long as nothing was changed.
    const std::string& Text() const { return text_; }

    std::optional<std::string_view> Find(std::string_view section, std::string_view key) const;
    void Set(std::string_view section, std::string_view key, std::string_view value);
    // False when there was no such section or key.
    bool EraseSection(std::string_view section);
    // Erases every section whose name begins with the prefix, compared byte
    // for byte.
    void EraseSectionsStartingWith(std::string_view prefix);
    bool DeleteKey(std::string_view section, std::string_view key);

    // The key names of a section, in order.
    void ForEachKey(std::string_view section,
                    const std::function<void(std::string_view)>& visit) const;
    // The section names, in order.
    void ForEachSection(const std::function<void(std::string_view)>& visit) const;
    // The lines the file is written as, without their line ends.
    void ForEachLine(const std::function<void(std::string_view)>& visit) const;
    // The file's text: each line followed by CR LF.
    std::string Serialize() const;

private:
    static constexpr uint32_t kNone = rtlindex::NameIndex::kNone;
    // Offsets with this bit name the written text, others the text read.
    static constexpr uint64_t kWritten = uint64_t{1} << 63;

    struct Section {
        uint64_t name = 0;
        uint32_t nameLength = 0;
        uint32_t first = kNone;
        uint32_t last = kNone;
        bool erased = false;
    };
    struct Entry {
        uint64_t key = 0;
        uint64_t value = 0;
        uint32_t keyLength = 0;
        uint32_t valueLength = 0;
        uint32_t section = 0;
        // The next entry of the section, erased ones included.
        uint32_t next = kNone;
    };

    std::string_view View(uint64_t at, uint32_t length) const;
    std::string_view SectionName(uint32_t s) const;
    std::string_view Key(uint32_t e) const;
    std::string_view Value(uint32_t e) const;
    bool Dead(uint32_t e) const { return entries_[e].keyLength == kDeadKey; }
    uint64_t EntryHash(uint32_t section, std::string_view key) const;

    // The hashes are passed on, so that reading a line hashes its name once.
    uint32_t FindSection(std::string_view name, uint64_t hash) const;
    uint32_t FindSection(std::string_view name) const {
        return FindSection(name, rtlindex::CaselessHash(name));
    }
    uint32_t FindEntry(uint32_t section, std::string_view key, uint64_t hash) const;
    uint32_t FindEntry(uint32_t section, std::string_view key) const {
        return FindEntry(section, key, EntryHash(section, key));
    }
    uint32_t AddSection(uint64_t name, uint32_t length, uint64_t hash);
    void AddEntry(uint32_t section, uint64_t key, uint32_t keyLength, uint64_t value,
                  uint32_t valueLength, uint64_t hash);
    // Keeps the bytes in the written text and answers where they are.
    uint64_t Keep(std::string_view bytes);
    void ParseLine(std::string_view line, uint64_t at);
    // Erases the live section s, whose name has this hash.
    void EraseSectionAt(uint32_t s, uint64_t hash);
    // Files the live entries anew, dropping those of erased sections.
    void RefileEntries();
    void CompactIfWasteful();

    static constexpr uint32_t kDeadKey = UINT32_MAX;

    std::string text_;
    std::string written_;
    rtlindex::SegmentedList<Section> sections_;
    rtlindex::SegmentedList<Entry> entries_;
    rtlindex::NameIndex sectionIndex_;
    rtlindex::NameIndex entryIndex_;
    std::size_t liveSections_ = 0;
    std::size_t liveEntries_ = 0;
    // Bytes of the written text that nothing points to any more.
    std::size_t wastedBytes_ = 0;
    // The section the lines read so far end in, and whether a line was read.
    uint32_t current_ = kNone;
    bool readLine_ = false;
    // The section the last Set wrote to.
    uint32_t lastSet_ = kNone;
    // Entries of erased sections still filed in entryIndex_.
    std::size_t filedGarbage_ = 0;
};

} // namespace inistore
