/*
 * Keeps the parsed settings text as arrays of keys and lines that point by offset into one growing
 * byte buffer, with hash indexes for lookup without regard to case. Parse fills them line by line,
 * and Serialize writes keys and lines back in the same order, including lines it does not
 * understand. A key without a section exists through the deeper keys that imply it, recorded as
 * prefixes of their paths. Replaced data stays in the buffer as waste; deletions, or too much
 * waste, rebuild the store through Copy.
 */
#include "RegistryStore.h"

#include <optional>
#include <stdexcept>

namespace registrystore {

namespace {

// Every name of a path, the empty ones between doubled separators included.
std::vector<std::string_view> SplitPath(std::string_view path) {
    // The names are views into path and live no longer than its text. "A\\B" gives "A", "" and
    // "B"; an empty path gives one empty name.
    std::vector<std::string_view> names;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = path.find('\\', start);
        names.push_back(path.substr(start, end == std::string_view::npos ? std::string_view::npos
                                                                         : end - start));
        if (end == std::string_view::npos)
            return names;
        start = end + 1;
    }
}

// Payload bytes are written in lower case and escapes in upper case; HexDigit reads both.
const char kHex[] = "0123456789abcdef";

// The most names a key's path read from the file may have.
constexpr std::size_t kDeepestPath = 512;
const char kEscapeHex[] = "0123456789ABCDEF";

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Control characters would break the line structure, "%" begins an escape, "=" ends a name and
// brackets mark a key. A colon needs no escape, because the tag before the first colon never holds
// one.
bool NeedsEscape(unsigned char c) {
    return c < 0x20 || c == 0x7F || c == '%' || c == '=' || c == '[' || c == ']';
}

// "a=b" becomes "a%3Db". Bytes from 0x80 up pass through unchanged.
std::string Encode(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const char ch : bytes) {
        // Without the cast a byte from 0x80 up could be negative, pass as a control character and
        // index the digit table wrongly.
        const auto c = static_cast<unsigned char>(ch);
        if (NeedsEscape(c)) {
            out += '%';
            out += kEscapeHex[c >> 4];
            out += kEscapeHex[c & 15];
        } else {
            out += ch;
        }
    }
    return out;
}

// Null for a stray "%" or a byte that should have been escaped: such a line
// was not written by this store and is kept as it stands.
std::optional<std::string> Decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '%') {
            // Two digits must follow: in "%3D" the last index is 2 and the size 3, which passes,
            // while "%3" has size 2 and fails.
            if (i + 2 >= text.size())
                return std::nullopt;
            const int hi = HexDigit(text[i + 1]);
            const int lo = HexDigit(text[i + 2]);
            if (hi < 0 || lo < 0)
                return std::nullopt;
            out += static_cast<char>(hi * 16 + lo);
            // Skips the two digits; the loop's own step skips the "%".
            i += 2;
        } else if (NeedsEscape(c)) {
            return std::nullopt;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Null for an odd count or a character that is no hex digit. Empty text is valid and gives empty
// data, so a binary value may be empty.
std::optional<std::string> DecodeHex(std::string_view text) {
    if (text.size() % 2 != 0)
        return std::nullopt;
    std::string out;
    out.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int hi = HexDigit(text[i]);
        const int lo = HexDigit(text[i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
    }
    return out;
}

std::string EncodeHex(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
    return out;
}

// A key's path from the text between the brackets; null when a name does
// not decode or holds the separator.
std::optional<std::string> ParsePath(std::string_view text) {
    // Deeper than the platform's registry allows: no program wrote it.
    std::size_t names = 0;
    // Counts the places where a name begins, so doubled separators add nothing: "A\\B" counts 2.
    // It runs before the split, so a path that is too deep costs no list of names.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' && (i == 0 || text[i - 1] == '\\') && ++names > kDeepestPath)
            return std::nullopt;
    }
    std::string path;
    for (const std::string_view encoded : SplitPath(text)) {
        const auto name = Decode(encoded);
        // A name written as "a%5Cb" decodes to one with a separator inside and would turn into two
        // keys, so the whole header is refused.
        if (!name || name->find('\\') != std::string::npos)
            return std::nullopt;
        if (!name->empty())
            path += (path.empty() ? "" : "\\") + *name;
    }
    return path;
}

// Reads "tag:name=payload". The first "=" after the tag ends the name, as one inside a name is
// escaped. Null means the line is not understood, and Parse then keeps its text.
std::optional<Value> ParseValue(std::string_view line) {
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    const std::string_view tag = line.substr(0, colon);
    const std::string_view rest = line.substr(colon + 1);
    const std::size_t equals = rest.find('=');
    if (equals == std::string_view::npos)
        return std::nullopt;
    const auto name = Decode(rest.substr(0, equals));
    if (!name)
        return std::nullopt;
    const std::string_view payload = rest.substr(equals + 1);
    Value value;
    value.name = *name;
    if (tag == "sz") {
        const auto text = Decode(payload);
        if (!text)
            return std::nullopt;
        value.type = ValueType::String;
        value.data = *text;
    } else if (tag == "dword") {
        // Exactly eight digits, so that a dword always has four bytes of data.
        if (payload.size() != 8)
            return std::nullopt;
        const auto bytes = DecodeHex(payload);
        if (!bytes)
            return std::nullopt;
        value.type = ValueType::DWord;
        // Written most significant first, kept least significant first.
        value.data.assign(bytes->rbegin(), bytes->rend());
    } else if (tag == "binary") {
        const auto bytes = DecodeHex(payload);
        if (!bytes)
            return std::nullopt;
        value.type = ValueType::Binary;
        value.data = *bytes;
    } else {
        return std::nullopt;
    }
    return value;
}

// The reverse of ParseValue. The dword 513 is held as 01 02 00 00 and written as "00000201".
std::string ValueLine(const Value& value) {
    switch (value.type) {
    case ValueType::DWord: {
        const std::string msbFirst(value.data.rbegin(), value.data.rend());
        return "dword:" + Encode(value.name) + "=" + EncodeHex(msbFirst);
    }
    case ValueType::Binary:
        return "binary:" + Encode(value.name) + "=" + EncodeHex(value.data);
    case ValueType::String:
        break;
    }
    return "sz:" + Encode(value.name) + "=" + Encode(value.data);
}

// The path is normalised, so no name in it is empty.
std::string EncodePath(std::string_view path) {
    std::string out;
    for (const std::string_view name : SplitPath(path))
        out += (out.empty() ? "" : "\\") + Encode(name);
    return out;
}

// True when `path` lies somewhere below `parent` (both normalised; every
// path lies below the root).
bool IsBelow(std::string_view path, std::string_view parent) {
    if (parent.empty())
        return !path.empty();
    // The separator must stand right after the parent: "Ab\C" is below "ab", but "Abc" is not, and
    // neither is "Ab" itself.
    return path.size() > parent.size() + 1 && path[parent.size()] == '\\' &&
           rtlindex::CaselessEqual(path.substr(0, parent.size()), parent);
}

} // namespace

// "\A\\B\" becomes "A\B", and a path of separators alone becomes empty, the root. Lookups compare
// whole paths, so a path has to go through here before it reaches Find or Add.
std::string Store::Normalize(std::string_view path) {
    std::string out;
    for (const std::string_view name : SplitPath(path)) {
        if (!name.empty())
            out += (out.empty() ? "" : "\\") + std::string(name);
    }
    return out;
}

// The view points into bytes_ and is invalid once the buffer grows, so it must not be kept across
// Keep.
std::string_view Store::Bytes(uint64_t at, std::size_t length) const {
    return std::string_view(bytes_).substr(at, length);
}

std::string_view Store::PathOf(uint32_t key) const {
    return Bytes(keys_[key].path, keys_[key].pathLength);
}

// An ancestor stores no text of its own, just a key below it and a length: the key "A\B\C" with
// length 3 stands for "A\B".
std::string_view Store::AncestorPath(uint32_t ancestor) const {
    const Ancestor& a = ancestors_[ancestor];
    return PathOf(a.key).substr(0, a.pathLength);
}

std::string_view Store::NameOf(uint32_t line) const {
    return Bytes(lines_[line].at, lines_[line].nameLength);
}

// Name and data lie back to back: a name of 4 bytes at offset 100 has its data at 104. Whatever
// moves one must move both.
std::string_view Store::DataOf(uint32_t line) const {
    const Line& l = lines_[line];
    return Bytes(l.at + l.nameLength, l.dataLength);
}

Value Store::ValueOf(uint32_t line) const {
    Value value;
    value.name = std::string(NameOf(line));
    value.data = std::string(DataOf(line));
    switch (lines_[line].kind) {
    case Kind::DWord:
        value.type = ValueType::DWord;
        break;
    case Kind::Binary:
        value.type = ValueType::Binary;
        break;
    // Raw lines would come out as strings here, so callers check for Raw first.
    default:
        value.type = ValueType::String;
        break;
    }
    return value;
}

// The key's number is mixed in so that the same name used in many keys does not pile up under one
// hash.
uint64_t Store::ValueHash(uint32_t key, std::string_view name) const {
    return rtlindex::HashWith(rtlindex::CaselessHash(name), key);
}

// Finds just keys with a section of their own; a key that is merely implied gives kNone. The path
// must be normalised.
uint32_t Store::Find(std::string_view path) const {
    return keyIndex_.Find(rtlindex::CaselessHash(path),
                          [&](uint32_t key) { return rtlindex::CaselessEqual(PathOf(key), path); });
}

// Raw lines are not entered in this index, so the result is a real value. The key is compared as
// well, because hashes of different keys may coincide.
uint32_t Store::FindLine(uint32_t key, std::string_view name) const {
    return valueIndex_.Find(ValueHash(key, name), [&](uint32_t line) {
        return lines_[line].key == key && rtlindex::CaselessEqual(NameOf(line), name);
    });
}

// Accepts any text: what is not a key or value is kept as raw text rather than reported. Blank
// lines are dropped, as Serialize puts in its own.
Store Store::Parse(std::string_view text) {
    Store store;
    // Nothing read takes more room than it took in the text, so the text's
    // size is all the room the parse needs.
    store.bytes_.reserve(text.size() + 1);
    uint32_t current = kNone;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        while (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty())
            continue;
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            if (const auto path = ParsePath(line.substr(1, line.size() - 2))) {
                // A header seen before, in whatever case, continues the earlier key, so sections
                // for the same key are merged into the first one.
                current = store.Find(*path);
                if (current == kNone)
                    current = store.Add(*path);
                continue;
            }
        }
        // Lines before the first key belong to no key and are written back at the top.
        if (current == kNone) {
            store.preamble_.append(line).append(1, '\n');
            continue;
        }
        // The first value of a name wins. A repeated one is kept as raw text, so that it survives
        // a rewrite without a second index entry for the same name.
        if (auto value = ParseValue(line); value && store.FindLine(current, value->name) == kNone)
            store.AddValue(current, *value);
        else
            store.AddRaw(current, line);
    }
    return store;
}

std::string Store::Serialize() const {
    std::string out = preamble_;
    for (std::size_t k = 0; k < keys_.Size(); ++k) {
        const auto key = static_cast<uint32_t>(k);
        // A blank line goes before each key except at the very start of the text. Parse skips
        // blank lines, so they do not add up over rewrites.
        if (!out.empty())
            out += '\n';
        out += '[';
        out += EncodePath(PathOf(key));
        out += "]\n";
        for (uint32_t line = keys_[key].first; line != kNone; line = lines_[line].next) {
            if (lines_[line].kind == Kind::Raw) {
                // Raw data already ends with its line break.
                out += DataOf(line);
            } else {
                out += ValueLine(ValueOf(line));
                out += '\n';
            }
        }
    }
    return out;
}

// Answers an offset rather than a pointer, since offsets stay right when the buffer moves.
uint64_t Store::Keep(std::string_view bytes) {
    const uint64_t at = bytes_.size();
    bytes_.append(bytes);
    return at;
}

// The path must be normalised and not yet have a section; nothing here looks for a duplicate. The
// number returned is the key's place in file order.
uint32_t Store::Add(std::string_view path) {
    // Keeps every index below kNone, which stands for "no key".
    if (keys_.Size() >= kNone - 1)
        throw std::length_error("too many registry keys");
    const auto key = static_cast<uint32_t>(keys_.Size());
    Key k;
    k.pathLength = static_cast<uint32_t>(path.size());
    k.path = Keep(path);
    // Stored before it is filed, because index callbacks look paths up by key number.
    keys_.PushBack(k);
    keyIndex_.Insert(key, rtlindex::CaselessHash(path),
                     [&](uint32_t other) { return rtlindex::CaselessHash(PathOf(other)); });
    // The keys above it, from the nearest up, until one is known already:
    // the ones above that are known too. Their hashes are taken in one pass.
    const std::string_view stored = PathOf(key);
    std::vector<std::pair<uint32_t, uint64_t>> cuts;
    rtlindex::CaselessHasher hasher;
    std::size_t from = 0;
    for (std::size_t i = 0; i < stored.size(); ++i) {
        if (stored[i] == '\\') {
            // The hash runs on from cut to cut, each piece after the first beginning with its
            // separator. For "A\B\C" the cuts are length 1 with the hash of "A" and length 3 with
            // the hash of "A\B".
            hasher.Add(stored.substr(from, i - from));
            cuts.emplace_back(static_cast<uint32_t>(i), hasher.Value());
            from = i;
        }
    }
    auto ancestorHash = [&](uint32_t other) { return rtlindex::CaselessHash(AncestorPath(other)); };
    auto refile = [&](const auto& place) { RefileAncestors(place); };
    // Backwards, so the longest prefix comes first. RefileAncestors relies on this order and on
    // the records of one key lying together.
    for (auto cut = cuts.rbegin(); cut != cuts.rend(); ++cut) {
        const std::string_view above = stored.substr(0, cut->first);
        const uint64_t hash = cut->second;
        if (ancestorIndex_.Find(hash, [&](uint32_t a) {
                return rtlindex::CaselessEqual(AncestorPath(a), above);
            }) != kNone)
            break;
        // Grown before the new record is added: refile places every record in ancestors_, and the
        // new one is inserted separately below, so the other order would file it twice.
        if (ancestorIndex_.Full())
            ancestorIndex_.Regrow(refile);
        const auto ancestor = static_cast<uint32_t>(ancestors_.Size());
        ancestors_.PushBack(Ancestor{key, cut->first});
        ancestorIndex_.Insert(ancestor, hash, ancestorHash);
    }
    return key;
}

template <class Place> void Store::RefileAncestors(const Place& place) const {
    // The keys a key implies follow each other, nearest first: their hashes
    // come from one pass over its path, where hashing each anew would cost
    // the square of its depth.
    const std::size_t count = ancestors_.Size();
    for (std::size_t first = 0; first < count;) {
        const uint32_t key = ancestors_[first].key;
        std::size_t end = first;
        while (end < count && ancestors_[end].key == key)
            ++end;
        const std::string_view path = PathOf(key);
        rtlindex::CaselessHasher hasher;
        std::size_t from = 0;
        std::size_t next = end;
        // The path is walked from the left while the records are taken from the last, the
        // shortest. If "A" was known when "A\B\C\D" was added, its records have lengths 5 and 3:
        // the cut at 1 matches none, 3 matches the second and 5 the first.
        for (std::size_t i = 0; i < path.size() && next > first; ++i) {
            if (path[i] != '\\')
                continue;
            hasher.Add(path.substr(from, i - from));
            from = i;
            if (i == ancestors_[next - 1].pathLength) {
                --next;
                place(static_cast<uint32_t>(next), hasher.Value());
            }
        }
        first = end;
    }
}

// Links the line at the end of the key's chain, which is what keeps values in file order.
void Store::Append(uint32_t key, const Line& line) {
    if (lines_.Size() >= kNone - 1)
        throw std::length_error("too many registry lines");
    const auto index = static_cast<uint32_t>(lines_.Size());
    lines_.PushBack(line);
    // Set here whatever the caller passed: a raw line taken over by Copy still carries its number
    // from the old store.
    lines_.Back().key = key;
    Key& k = keys_[key];
    if (k.last == kNone)
        k.first = index;
    else
        lines_[k.last].next = index;
    k.last = index;
}

void Store::AddRaw(uint32_t key, std::string_view line) {
    // Lines that follow each other in one key share one record.
    const uint32_t last = keys_[key].last;
    // Joining works only while the last record ends exactly where the buffer ends, as the new text
    // must follow it without a gap. The size test keeps the joined length within its 32-bit field.
    if (last != kNone && lines_[last].kind == Kind::Raw &&
        lines_[last].at + lines_[last].dataLength == bytes_.size() &&
        lines_[last].dataLength + line.size() + 1 < kNone) {
        Keep(line);
        bytes_ += '\n';
        lines_[last].dataLength += static_cast<uint32_t>(line.size() + 1);
        return;
    }
    Line raw;
    raw.at = Keep(line);
    bytes_ += '\n';
    raw.dataLength = static_cast<uint32_t>(line.size() + 1);
    raw.kind = Kind::Raw;
    Append(key, raw);
}

// The name must not yet be in the key; Parse and SetValue look first, and Copy starts from names
// that are already distinct.
void Store::AddValue(uint32_t key, const Value& value) {
    if (value.name.size() >= kNone || value.data.size() >= kNone)
        throw std::length_error("registry value too large");
    Line line;
    // Two calls in this order lay the data directly behind the name, where DataOf expects it.
    line.at = Keep(value.name);
    Keep(value.data);
    line.nameLength = static_cast<uint32_t>(value.name.size());
    line.dataLength = static_cast<uint32_t>(value.data.size());
    line.kind = value.type == ValueType::DWord    ? Kind::DWord
                : value.type == ValueType::Binary ? Kind::Binary
                                                  : Kind::String;
    Append(key, line);
    // Append has just made the new line the key's last, so this is its index.
    const auto index = keys_[key].last;
    valueIndex_.Insert(index, ValueHash(key, value.name),
                       [&](uint32_t other) { return ValueHash(lines_[other].key, NameOf(other)); });
}

// True when some key was added below this path, even if the path has no section itself.
bool Store::Implied(std::string_view path) const {
    return ancestorIndex_.Find(rtlindex::CaselessHash(path), [&](uint32_t a) {
        return rtlindex::CaselessEqual(AncestorPath(a), path);
    }) != kNone;
}

bool Store::KeyExists(std::string_view path) const {
    const std::string normal = Normalize(path);
    // The root exists in an empty store too.
    return normal.empty() || Find(normal) != kNone || Implied(normal);
}

void Store::CreateKey(std::string_view path) {
    // The keys above need no section: a deeper key implies them.
    const std::string normal = Normalize(path);
    if (Find(normal) == kNone)
        Add(normal);
}

bool Store::DeleteKey(std::string_view path) {
    const std::string normal = Normalize(path);
    // An empty path must stop here, since Copy takes it to mean that no key is removed.
    if (normal.empty() || !KeyExists(normal))
        return false;
    *this = Copy(normal);
    return true;
}

// Goes through every key and keeps the first name below the parent, in file order and in the
// spelling met first. Keys that are merely implied are listed too.
std::vector<std::string> Store::SubKeyNames(std::string_view path) const {
    const std::string parent = Normalize(path);
    std::vector<std::string> names;
    rtlindex::NameIndex seen;
    for (std::size_t k = 0; k < keys_.Size(); ++k) {
        const std::string_view keyPath = PathOf(static_cast<uint32_t>(k));
        if (!IsBelow(keyPath, parent))
            continue;
        // For parent "A" and key "A\B\C" the name starts at 2 and ends at the separator at 3,
        // which gives "B".
        const std::size_t from = parent.empty() ? 0 : parent.size() + 1;
        const std::size_t to = keyPath.find('\\', from);
        const std::string_view name =
            keyPath.substr(from, to == std::string_view::npos ? std::string_view::npos : to - from);
        const uint64_t hash = rtlindex::CaselessHash(name);
        // Several deeper keys share a name: "A\B\C" and "A\b\D" both yield B, which is listed
        // once.
        if (seen.Find(hash, [&](uint32_t i) { return rtlindex::CaselessEqual(names[i], name); }) !=
            kNone)
            continue;
        names.emplace_back(name);
        seen.Insert(static_cast<uint32_t>(names.size() - 1), hash,
                    [&](uint32_t i) { return rtlindex::CaselessHash(names[i]); });
    }
    return names;
}

// A key that is merely implied holds no values, so it answers nothing although KeyExists is true
// for it.
std::optional<Value> Store::FindValue(std::string_view path, std::string_view name) const {
    const uint32_t key = Find(Normalize(path));
    if (key == kNone)
        return std::nullopt;
    const uint32_t line = FindLine(key, name);
    if (line == kNone)
        return std::nullopt;
    return ValueOf(line);
}

bool Store::DeleteValue(std::string_view path, std::string_view name) {
    const uint32_t key = Find(Normalize(path));
    if (key == kNone)
        return false;
    const uint32_t line = FindLine(key, name);
    if (line == kNone)
        return false;
    // Values leave their index only by a rebuild; deleting one is rare.
    *this = Copy(std::string_view(), line);
    return true;
}

// Creates the key when it has no section yet, which also covers one that was merely implied. A new
// value goes to the key's end, while a replaced one keeps its place.
void Store::SetValue(std::string_view path, const Value& value) {
    const std::string normal = Normalize(path);
    uint32_t key = Find(normal);
    if (key == kNone)
        key = Add(normal);
    const uint32_t line = FindLine(key, value.name);
    if (line == kNone) {
        AddValue(key, value);
        return;
    }
    if (value.data.size() >= kNone)
        throw std::length_error("registry value too large");
    // The name keeps the case it was created with; name and data move to
    // the end together.
    Line& l = lines_[line];
    // Copied out first, because NameOf is a view into the buffer that Keep is about to grow. The
    // index entry stays valid, as key and name do not change.
    const std::string name(NameOf(line));
    wastedBytes_ += l.nameLength + l.dataLength;
    l.at = Keep(name);
    Keep(value.data);
    l.dataLength = static_cast<uint32_t>(value.data.size());
    l.kind = value.type == ValueType::DWord    ? Kind::DWord
             : value.type == ValueType::Binary ? Kind::Binary
                                               : Kind::String;
    // Rebuilds when the waste exceeds the live bytes by more than 64 KiB: of 200000 bytes with
    // 140000 wasted, 60000 are live, and 140000 is over 125536. The cost of copying is thus spread
    // over many writes.
    if (wastedBytes_ > bytes_.size() - wastedBytes_ + 65536)
        *this = Copy(std::string_view());
}

std::vector<std::string> Store::KeyPaths() const {
    std::vector<std::string> paths;
    paths.reserve(keys_.Size());
    for (std::size_t k = 0; k < keys_.Size(); ++k)
        paths.emplace_back(PathOf(static_cast<uint32_t>(k)));
    return paths;
}

std::vector<Value> Store::Values(std::string_view path) const {
    std::vector<Value> values;
    const uint32_t key = Find(Normalize(path));
    if (key == kNone)
        return values;
    // Raw lines share the chain with values, so they are passed over here.
    for (uint32_t line = keys_[key].first; line != kNone; line = lines_[line].next) {
        if (lines_[line].kind != Kind::Raw)
            values.push_back(ValueOf(line));
    }
    return values;
}

// Builds a fresh store without the removed key, the keys below it and the removed line. An empty
// removed path drops no key. All indexes and offsets are made anew, so numbers taken from the old
// store mean nothing in the copy.
Store Store::Copy(std::string_view removed, uint32_t removedLine) const {
    Store copy;
    copy.preamble_ = preamble_;
    copy.bytes_.reserve(bytes_.size() - wastedBytes_);
    for (std::size_t k = 0; k < keys_.Size(); ++k) {
        const auto key = static_cast<uint32_t>(k);
        const std::string_view path = PathOf(key);
        if (!removed.empty() && (rtlindex::CaselessEqual(path, removed) || IsBelow(path, removed)))
            continue;
        // Keys left out shift the numbers of those after them, so the lines are attached to the
        // new number.
        const uint32_t to = copy.Add(path);
        for (uint32_t line = keys_[key].first; line != kNone; line = lines_[line].next) {
            if (line == removedLine) {
                continue;
            }
            if (lines_[line].kind == Kind::Raw) {
                Line raw = lines_[line];
                raw.at = copy.Keep(DataOf(line));
                // The old link points into the old store's lines; Append sets it again when
                // another line follows.
                raw.next = kNone;
                copy.Append(to, raw);
            } else {
                copy.AddValue(to, ValueOf(line));
            }
        }
    }
    return copy;
}

} // namespace registrystore
