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
// Any other line (a comment, a damaged line, a value of a kind this program
// does not know, the second value of one name) is kept in its place and
// written back as it was, but never read: a newer or an older program can
// share the file without destroying what it does not understand.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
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

    const Value* FindValue(std::string_view path, std::string_view name) const;
    // Creates the key when needed; replaces a value of that name, whatever
    // its type.
    void SetValue(std::string_view path, const Value& value);

    // Every key with a section of its own, in file order, for walking the
    // store.
    std::vector<std::string> KeyPaths() const;
    // The readable values of a key, in file order.
    std::vector<Value> Values(std::string_view path) const;

private:
    struct Line {
        bool raw = false;
        std::string text; // a raw line as it stood
        Value value;
    };
    struct Key {
        std::string path;
        std::vector<Line> lines;
        // Lower-cased value name -> index into lines.
        std::unordered_map<std::string, std::size_t> index;
    };

    Key* Find(std::string_view path);
    const Key* Find(std::string_view path) const;
    Key& Add(const std::string& path);
    void Reindex();

    std::vector<std::string> preamble_;
    std::vector<Key> keys_;
    // Lower-cased path -> index into keys_.
    std::unordered_map<std::string, std::size_t> keyIndex_;
};

} // namespace registrystore
