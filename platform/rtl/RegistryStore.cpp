#include "RegistryStore.h"

#include <optional>

namespace registrystore {

namespace {

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

const char kHex[] = "0123456789abcdef";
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

bool NeedsEscape(unsigned char c) {
    return c < 0x20 || c == 0x7F || c == '%' || c == '=' || c == '[' || c == ']';
}

std::string Encode(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const char ch : bytes) {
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
            if (i + 2 >= text.size())
                return std::nullopt;
            const int hi = HexDigit(text[i + 1]);
            const int lo = HexDigit(text[i + 2]);
            if (hi < 0 || lo < 0)
                return std::nullopt;
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else if (NeedsEscape(c)) {
            return std::nullopt;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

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
    std::string path;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\\', start);
        if (end == std::string_view::npos)
            end = text.size();
        const auto name = Decode(text.substr(start, end - start));
        if (!name || name->find('\\') != std::string::npos)
            return std::nullopt;
        if (!name->empty()) {
            if (!path.empty())
                path += '\\';
            path += *name;
        }
        start = end + 1;
    }
    return path;
}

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

std::string EncodePath(std::string_view path) {
    std::string out;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('\\', start);
        if (end == std::string_view::npos)
            end = path.size();
        if (start != 0)
            out += '\\';
        out += Encode(path.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// True when `lowerPath` lies somewhere below `lowerParent` (both lower-cased
// and normalised; every path lies below the root).
bool IsBelow(std::string_view lowerPath, std::string_view lowerParent) {
    if (lowerParent.empty())
        return !lowerPath.empty();
    return lowerPath.size() > lowerParent.size() + 1 &&
           lowerPath.compare(0, lowerParent.size(), lowerParent) == 0 &&
           lowerPath[lowerParent.size()] == '\\';
}

} // namespace

std::string Store::Normalize(std::string_view path) {
    std::string out;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('\\', start);
        if (end == std::string_view::npos)
            end = path.size();
        if (end > start) {
            if (!out.empty())
                out += '\\';
            out.append(path.substr(start, end - start));
        }
        start = end + 1;
    }
    return out;
}

Store Store::Parse(std::string_view text) {
    Store store;
    Key* current = nullptr;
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
                current = store.Find(*path);
                if (current == nullptr)
                    current = &store.Add(*path);
                continue;
            }
        }
        if (current == nullptr) {
            store.preamble_.emplace_back(line);
            continue;
        }
        Line item;
        if (auto value = ParseValue(line);
            value && current->index.find(Lower(value->name)) == current->index.end()) {
            current->index.emplace(Lower(value->name), current->lines.size());
            item.value = std::move(*value);
        } else {
            item.raw = true;
            item.text = std::string(line);
        }
        current->lines.push_back(std::move(item));
    }
    return store;
}

std::string Store::Serialize() const {
    std::string out;
    for (const std::string& line : preamble_) {
        out += line;
        out += '\n';
    }
    for (const Key& key : keys_) {
        if (!out.empty())
            out += '\n';
        out += '[';
        out += EncodePath(key.path);
        out += "]\n";
        for (const Line& line : key.lines) {
            out += line.raw ? line.text : ValueLine(line.value);
            out += '\n';
        }
    }
    return out;
}

Store::Key* Store::Find(std::string_view path) {
    const auto it = keyIndex_.find(Lower(path));
    return it == keyIndex_.end() ? nullptr : &keys_[it->second];
}

const Store::Key* Store::Find(std::string_view path) const {
    const auto it = keyIndex_.find(Lower(path));
    return it == keyIndex_.end() ? nullptr : &keys_[it->second];
}

Store::Key& Store::Add(const std::string& path) {
    keys_.push_back(Key{path, {}, {}});
    keyIndex_.emplace(Lower(path), keys_.size() - 1);
    return keys_.back();
}

void Store::Reindex() {
    keyIndex_.clear();
    for (std::size_t i = 0; i < keys_.size(); ++i)
        keyIndex_.emplace(Lower(keys_[i].path), i);
}

bool Store::KeyExists(std::string_view path) const {
    const std::string normal = Normalize(path);
    if (normal.empty() || Find(normal) != nullptr)
        return true;
    const std::string lower = Lower(normal);
    for (const Key& key : keys_) {
        if (IsBelow(Lower(key.path), lower))
            return true;
    }
    return false;
}

void Store::CreateKey(std::string_view path) {
    // The keys above need no section: a deeper key implies them.
    const std::string normal = Normalize(path);
    if (Find(normal) == nullptr)
        Add(normal);
}

bool Store::DeleteKey(std::string_view path) {
    const std::string normal = Normalize(path);
    if (normal.empty() || !KeyExists(normal))
        return false;
    const std::string lower = Lower(normal);
    std::vector<Key> kept;
    kept.reserve(keys_.size());
    for (Key& key : keys_) {
        const std::string keyLower = Lower(key.path);
        if (keyLower != lower && !IsBelow(keyLower, lower))
            kept.push_back(std::move(key));
    }
    keys_ = std::move(kept);
    Reindex();
    return true;
}

std::vector<std::string> Store::SubKeyNames(std::string_view path) const {
    const std::string lower = Lower(Normalize(path));
    std::vector<std::string> names;
    std::unordered_map<std::string, bool> seen;
    for (const Key& key : keys_) {
        const std::string keyLower = Lower(key.path);
        if (!IsBelow(keyLower, lower))
            continue;
        const std::size_t from = lower.empty() ? 0 : lower.size() + 1;
        const std::size_t to = key.path.find('\\', from);
        std::string name =
            key.path.substr(from, to == std::string::npos ? std::string::npos : to - from);
        if (seen.emplace(Lower(name), true).second)
            names.push_back(std::move(name));
    }
    return names;
}

const Value* Store::FindValue(std::string_view path, std::string_view name) const {
    const Key* key = Find(Normalize(path));
    if (key == nullptr)
        return nullptr;
    const auto it = key->index.find(Lower(name));
    return it == key->index.end() ? nullptr : &key->lines[it->second].value;
}

void Store::SetValue(std::string_view path, const Value& value) {
    const std::string normal = Normalize(path);
    Key* key = Find(normal);
    if (key == nullptr)
        key = &Add(normal);
    const auto [it, added] = key->index.emplace(Lower(value.name), key->lines.size());
    if (added) {
        Line line;
        line.value = value;
        key->lines.push_back(std::move(line));
    } else {
        // The name keeps the case it was created with.
        Value& stored = key->lines[it->second].value;
        stored.type = value.type;
        stored.data = value.data;
    }
}

std::vector<std::string> Store::KeyPaths() const {
    std::vector<std::string> paths;
    paths.reserve(keys_.size());
    for (const Key& key : keys_)
        paths.push_back(key.path);
    return paths;
}

std::vector<Value> Store::Values(std::string_view path) const {
    std::vector<Value> values;
    if (const Key* key = Find(Normalize(path))) {
        for (const Line& line : key->lines) {
            if (!line.raw)
                values.push_back(line.value);
        }
    }
    return values;
}

} // namespace registrystore
