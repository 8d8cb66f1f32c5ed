#pragma once
// The registry's file: the keys and values behind TRegistry as text, read
// and written whole. TRegistry and the reader's fuzz target use it; nothing
// else should.
//
// One item per line (LF or CR LF):
//   [Software\Quarvel\DSADialogs\PROFOUTSIZE]   a key, by its path
//   dword:DontShow=00000001                     32 bits, eight hex digits
//   sz:Caption=Toolbar 1                        a string
//   binary:UserGlyph=424d3e00                   bytes, two hex digits each
// In paths, names and strings every byte below 0x20, 0x7F, "%", "=", "["
// and "]" is written as "%" and two hex digits, so that any bytes survive
// the round trip; "\" separates the keys of a path. Names compare without
// regard to ASCII case and keep the case they were created with.
//
// Any other line (a comment, a damaged line, a key path of more than 512
// names, a value of a kind this program does not know, the second value of
// one name) is kept in its place and written back as it was, but never read:
// a newer or an older program can share the file without destroying what it
// does not understand.
//
// The parse keeps every name, value and unreadable line in one text of its
// own, with some 30 bytes of bookkeeping per key, per readable value and per
// key that a deeper one implies, and one record per run of unreadable lines,
// so that a store stays within a small multiple of its file's size whatever
// the file holds.

#include "NameIndex.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace registrystore {

enum class ValueType : uint8_t { String, DWord, Binary };

struct Value {
    std::string name;
    ValueType type = ValueType::String;
    // A dword as four bytes, least significant first.
    std::string data;
};

class Store {
public:
    static Store Parse(std::string_view text);
    std::string Serialize() const;

    // Paths are key names joined by "\"; empty names are dropped, so
    // "\a\\b\" is "a\b". The empty path is the root, which always exists.
    static std::string Normalize(std::string_view path);

    // True for a key of its own and for a key that a deeper key implies.
    bool KeyExists(std::string_view path) const;
    // Gives the key a section of its own (the keys above are implied).
    void CreateKey(std::string_view path);
    // Removes the key with everything below it; false when there was none
    // or for the root.
    bool DeleteKey(std::string_view path);
    // The names of the keys directly below, in file order.
    std::vector<std::string> SubKeyNames(std::string_view path) const;

    std::optional<Value> FindValue(std::string_view path, std::string_view name) const;
    // Removes the key's value of that name; false when there is none.
    bool DeleteValue(std::string_view path, std::string_view name);
    // Creates the key when needed; replaces a value of that name, whatever
    // its type.
    void SetValue(std::string_view path, const Value& value);

    // Every key with a section of its own, in file order, for walking the
    // store.
    std::vector<std::string> KeyPaths() const;
    // The readable values of a key, in file order.
    std::vector<Value> Values(std::string_view path) const;

private:
    static constexpr uint32_t kNone = rtlindex::NameIndex::kNone;

    enum class Kind : uint8_t { Raw, String, DWord, Binary };
    // A readable value (its name, then its data) or a run of lines kept as
    // they stood (each followed by LF), in bytes_.
    struct Line {
        uint64_t at = 0;
        uint32_t nameLength = 0;
        uint32_t dataLength = 0;
        uint32_t next = kNone;
        uint32_t key = 0;
        Kind kind = Kind::Raw;
    };
    // A key with a section of its own: its normalised path in bytes_ and its
    // lines in order.
    struct Key {
        uint64_t path = 0;
        uint32_t pathLength = 0;
        uint32_t first = kNone;
        uint32_t last = kNone;
    };
    // A key that deeper keys imply: the first pathLength bytes of a key's
    // path.
    struct Ancestor {
        uint32_t key = 0;
        uint32_t pathLength = 0;
    };

    std::string_view Bytes(uint64_t at, std::size_t length) const;
    std::string_view PathOf(uint32_t key) const;
    std::string_view AncestorPath(uint32_t ancestor) const;
    std::string_view NameOf(uint32_t line) const;
    std::string_view DataOf(uint32_t line) const;
    Value ValueOf(uint32_t line) const;
    uint64_t ValueHash(uint32_t key, std::string_view name) const;

    uint32_t Find(std::string_view path) const;
    uint32_t FindLine(uint32_t key, std::string_view name) const;
    bool Implied(std::string_view path) const;
    // Adds a key by a normalised path, and the keys it implies.
    uint32_t Add(std::string_view path);
    // Calls place(ancestor, hash) for every ancestor, for growing their index.
    template <class Place> void RefileAncestors(const Place& place) const;
    uint64_t Keep(std::string_view bytes);
    void Append(uint32_t key, const Line& line);
    void AddRaw(uint32_t key, std::string_view line);
    void AddValue(uint32_t key, const Value& value);
    // A copy without the key `removed` and what lies below it (nothing
    // removed when empty) and without the line `removedLine`, holding only
    // what is in use.
    Store Copy(std::string_view removed, uint32_t removedLine = kNone) const;

    std::string bytes_;
    // The lines before the first key, each followed by LF.
    std::string preamble_;
    rtlindex::SegmentedList<Key> keys_;
    rtlindex::SegmentedList<Line> lines_;
    rtlindex::SegmentedList<Ancestor> ancestors_;
    rtlindex::NameIndex keyIndex_;
    rtlindex::NameIndex valueIndex_;
    rtlindex::NameIndex ancestorIndex_;
    // Bytes of bytes_ that nothing points to any more.
    std::size_t wastedBytes_ = 0;
};

} // namespace registrystore
