// What crosses between processes: the frames spoken over the sockets and the
// atom files. Everything read here comes from another process or from a
// file anybody of the user may have written, so every length is checked
// before it is used.

#include "CrossProcess.h"

#include <charconv>
#include <cstring>

namespace winlayer::ipc {

namespace {

constexpr char kFind = 'F';
constexpr char kPost = 'P';
constexpr char kHandle = 'H';
constexpr char kResult = 'R';
constexpr char kError = 'E';

void Put32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
    }
}

void Put64(std::string& out, uint64_t v) {
    for (int i = 0; i < 8; ++i) {
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
    }
}

// Reads fixed-width fields off the front of a payload; any read past the
// end fails and keeps failing.
class Cursor {
public:
    explicit Cursor(std::string_view bytes) : rest_(bytes) {}

    bool U8(uint8_t& v) {
        if (rest_.empty()) {
            return false;
        }
        v = static_cast<uint8_t>(rest_[0]);
        rest_.remove_prefix(1);
        return true;
    }
    bool U32(uint32_t& v) {
        uint64_t wide = 0;
        if (!Bytes(4, wide)) {
            return false;
        }
        v = static_cast<uint32_t>(wide);
        return true;
    }
    bool U64(uint64_t& v) { return Bytes(8, v); }
    bool Text(std::string& v) {
        uint32_t n = 0;
        if (!U32(n) || n > rest_.size()) {
            return false;
        }
        v.assign(rest_.data(), n);
        rest_.remove_prefix(n);
        return true;
    }
    bool AtEnd() const { return rest_.empty(); }

private:
    bool Bytes(size_t n, uint64_t& v) {
        if (rest_.size() < n) {
            return false;
        }
        v = 0;
        for (size_t i = 0; i < n; ++i) {
            v |= static_cast<uint64_t>(static_cast<uint8_t>(rest_[i])) << (8 * i);
        }
        rest_.remove_prefix(n);
        return true;
    }

    std::string_view rest_;
};

char Upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

} // namespace

std::string EncodeRequest(const Request& r) {
    std::string out;
    if (r.kind == Request::Kind::Find) {
        out += kFind;
        Put32(out, static_cast<uint32_t>(r.className.size()));
        out += r.className;
        out += static_cast<char>(r.anyTitle ? 0 : 1);
        Put32(out, static_cast<uint32_t>(r.title.size()));
        out += r.title;
        Put32(out, static_cast<uint32_t>(r.desktop.size()));
        out += r.desktop;
    } else {
        out += kPost;
        Put32(out, r.handle);
        Put32(out, r.message);
        Put64(out, r.wParam);
        Put64(out, r.lParam);
    }
    return out;
}

bool DecodeRequest(std::string_view payload, Request& r) {
    Cursor c(payload);
    uint8_t kind = 0;
    if (!c.U8(kind)) {
        return false;
    }
    r = Request{};
    if (kind == kFind) {
        r.kind = Request::Kind::Find;
        uint8_t hasTitle = 0;
        if (!c.Text(r.className) || !c.U8(hasTitle) || hasTitle > 1 || !c.Text(r.title) ||
            !c.Text(r.desktop)) {
            return false;
        }
        r.anyTitle = hasTitle == 0;
        // A request without a title carries none.
        if (r.anyTitle && !r.title.empty()) {
            return false;
        }
    } else if (kind == kPost) {
        r.kind = Request::Kind::Post;
        if (!c.U32(r.handle) || !c.U32(r.message) || !c.U64(r.wParam) || !c.U64(r.lParam)) {
            return false;
        }
    } else {
        return false;
    }
    return c.AtEnd();
}

std::string EncodeAnswer(const Answer& a) {
    std::string out;
    switch (a.kind) {
    case Answer::Kind::Handle:
        out += kHandle;
        Put32(out, a.value);
        break;
    case Answer::Kind::Result:
        out += kResult;
        Put32(out, a.value);
        break;
    case Answer::Kind::Error:
        out += kError;
        out += a.error.substr(0, kMaxFrame - 1);
        break;
    }
    return out;
}

bool DecodeAnswer(std::string_view payload, Answer& a) {
    Cursor c(payload);
    uint8_t kind = 0;
    if (!c.U8(kind)) {
        return false;
    }
    a = Answer{};
    if (kind == kHandle || kind == kResult) {
        a.kind = kind == kHandle ? Answer::Kind::Handle : Answer::Kind::Result;
        return c.U32(a.value) && c.AtEnd();
    }
    if (kind == kError) {
        a.kind = Answer::Kind::Error;
        a.error.assign(payload.substr(1));
        return true;
    }
    return false;
}

std::string Frame(std::string_view payload) {
    std::string out;
    Put32(out, static_cast<uint32_t>(payload.size()));
    out += payload;
    return out;
}

FrameReader::State FrameReader::Feed(const char* data, size_t size) {
    while (state_ == State::More && size > 0) {
        if (header_.size() < 4) {
            const size_t take = std::min<size_t>(4 - header_.size(), size);
            header_.append(data, take);
            data += take;
            size -= take;
            if (header_.size() < 4) {
                break;
            }
            Cursor c(header_);
            c.U32(length_);
            if (length_ > kMaxFrame) {
                state_ = State::Oversized;
                return state_;
            }
        }
        const size_t take = std::min<size_t>(length_ - payload_.size(), size);
        payload_.append(data, take);
        data += take;
        size -= take;
        if (payload_.size() == length_) {
            state_ = State::Done;
        }
    }
    if (state_ == State::More && header_.size() == 4 && length_ == 0) {
        state_ = State::Done;
    }
    if (state_ == State::Done && size > 0) {
        state_ = State::Excess;
    }
    return state_;
}

bool ValidAtomName(std::string_view name) {
    return !name.empty() && name.size() <= kMaxAtomName &&
           name.find('\0') == std::string_view::npos;
}

bool SameAtomName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (Upper(a[i]) != Upper(b[i])) {
            return false;
        }
    }
    return true;
}

std::string EncodeAtomFile(const AtomRecord& record) {
    return std::to_string(record.count) + "\n" + record.name;
}

bool DecodeAtomFile(std::string_view bytes, AtomRecord& record) {
    const size_t eol = bytes.find('\n');
    if (eol == std::string_view::npos || eol == 0 || eol > 10) {
        return false;
    }
    for (size_t i = 0; i < eol; ++i) {
        if (bytes[i] < '0' || bytes[i] > '9') {
            return false;
        }
    }
    uint64_t count = 0;
    std::from_chars(bytes.data(), bytes.data() + eol, count);
    const std::string_view name = bytes.substr(eol + 1);
    if (count == 0 || count > UINT32_MAX || !ValidAtomName(name)) {
        return false;
    }
    record.count = static_cast<uint32_t>(count);
    record.name.assign(name);
    return true;
}

int IntegerAtomName(std::string_view name) {
    if (name.size() < 2 || name[0] != '#') {
        return 0;
    }
    uint32_t value = 0;
    for (size_t i = 1; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') {
            return 0; // "#" and more than digits: an ordinary name
        }
        value = value * 10 + static_cast<uint32_t>(name[i] - '0');
        if (value >= kFirstStringAtom) {
            return -1;
        }
    }
    return value == 0 ? -1 : static_cast<int>(value);
}

uint32_t Fnv1a(std::string_view bytes) {
    uint32_t h = 0x811C9DC5u;
    for (char c : bytes) {
        h ^= static_cast<uint8_t>(c);
        h *= 0x01000193u;
    }
    return h;
}

UINT RegisteredMessageId(std::string_view name) {
    std::string upper(name);
    for (char& c : upper) {
        c = Upper(c);
    }
    return 0xC000u + Fnv1a(upper) % 0x4000u;
}

} // namespace winlayer::ipc
