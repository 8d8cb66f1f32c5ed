/*
 * Converts text between Windows-1252 bytes and UTF-16 units, and edits UTF-16 strings by 1-based
 * position. One 32-entry table serves both directions: it is indexed by byte when widening and
 * searched by value when narrowing. The constructors from 8-bit text and ToAnsi go through the
 * free conversion functions. The editing methods bring their arguments into range themselves, so a
 * bad index does not throw.
 */
#include "WideString.h"

#include <algorithm>

namespace {

// Windows-1252 bytes 0x80 to 0x9F; the undefined ones keep their own value.
const char16_t kHighControls[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

bool IsHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

} // namespace

char16_t AnsiCharToWide(unsigned char c) {
    if (c >= 0x80 && c <= 0x9F)
        return kHighControls[c - 0x80];
    return c;
}

bool WideCharToAnsi(char16_t c, char& out) {
    // Units 0x80 to 0x9F are not copied straight through, because those bytes stand for other
    // characters; the table decides them.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
        out = static_cast<char>(c);
        return true;
    }
    // 0x20AC is found at i = 0 and gives byte 0x80; unit 0x81 is found at i = 1, while unit 0x80
    // is not in the table and fails.
    for (int i = 0; i < 32; ++i) {
        if (kHighControls[i] == c) {
            out = static_cast<char>(0x80 + i);
            return true;
        }
    }
    return false;
}

WideString AnsiToWide(const AnsiString& s) {
    std::u16string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i)
        out += AnsiCharToWide(static_cast<unsigned char>(s.data()[i]));
    return WideString(std::move(out));
}

AnsiString WideToAnsi(const WideString& s) {
    std::string out;
    out.reserve(s.size());
    const std::u16string& u = s.u16();
    for (std::size_t i = 0; i < u.size(); ++i) {
        char c;
        if (WideCharToAnsi(u[i], c)) {
            out += c;
            continue;
        }
        out += '?';
        // The low half is skipped so that a pair gives one "?"; an unpaired half gives one of its
        // own.
        if (IsHighSurrogate(u[i]) && i + 1 < u.size() && IsLowSurrogate(u[i + 1]))
            ++i;
    }
    return AnsiString(std::move(out));
}

WideString::WideString(const char* s) : WideString(AnsiToWide(AnsiString(s))) {}

WideString::WideString(const AnsiString& s) : WideString(AnsiToWide(s)) {}

AnsiString WideString::ToAnsi() const {
    return WideToAnsi(*this);
}

int WideString::Pos(const WideString& sub) const {
    if (sub.data_.empty())
        return 0;
    std::size_t p = data_.find(sub.data_);
    return p == std::u16string::npos ? 0 : static_cast<int>(p) + 1;
}

WideString WideString::SubString(int index, int count) const {
    // The count is not reduced when the index is raised, so SubString(-2, 3) returns the first
    // three units.
    if (index < 1)
        index = 1;
    if (count <= 0 || index > Length())
        return WideString();
    std::size_t start = static_cast<std::size_t>(index - 1);
    std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(count), data_.size() - start);
    return WideString(data_.substr(start, n));
}

WideString& WideString::Delete(int index, int count) {
    // Unlike SubString, an index below 1 changes nothing here.
    if (index < 1 || index > Length() || count <= 0)
        return *this;
    std::size_t start = static_cast<std::size_t>(index - 1);
    data_.erase(start,
                std::min<std::size_t>(static_cast<std::size_t>(count), data_.size() - start));
    return *this;
}

WideString& WideString::Insert(const WideString& str, int index) {
    if (index < 1)
        index = 1;
    // An index past the end appends.
    std::size_t at = std::min<std::size_t>(static_cast<std::size_t>(index - 1), data_.size());
    data_.insert(at, str.data_);
    return *this;
}
