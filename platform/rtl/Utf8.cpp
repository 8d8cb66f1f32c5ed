#include "Utf8.h"

#include <string>

namespace {

constexpr char16_t kReplacement = 0xFFFD;

} // namespace

namespace {

// The bytes of one code point at to, which has room for four; answers how
// many.
std::size_t Utf8Put(char* to, char32_t cp) {
    if (cp < 0x80) {
        to[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        to[0] = static_cast<char>(0xC0 | (cp >> 6));
        to[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        to[0] = static_cast<char>(0xE0 | (cp >> 12));
        to[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        to[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    to[0] = static_cast<char>(0xF0 | (cp >> 18));
    to[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    to[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    to[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

} // namespace

void Utf8Append(std::string& out, char32_t cp) {
    char bytes[4];
    out.append(bytes, Utf8Put(bytes, cp));
}

AnsiString Utf8EncodeWide(const WideString& text) {
    // A pair of halves is one character beyond U+FFFF and leaves as its
    // four bytes, which every reader of UTF-8 takes; only a lone half keeps
    // its own three bytes, so that the text still comes back as it was.
    const std::u16string_view units = text.view();
    // Made in place in room for what it takes (a pair of halves gets 6 for
    // its 4) rather than a character at a time: a long text may be written
    // many times over.
    std::size_t room = 0;
    for (const char16_t u : units) {
        room += u < 0x80 ? 1 : u < 0x800 ? 2 : 3;
    }
    std::string out(room, '\0');
    char* to = out.data();
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t u = units[i];
        if (u < 0x80) {
            *to++ = static_cast<char>(u);
        } else if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
                   units[i + 1] <= 0xDFFF) {
            to += Utf8Put(to, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else {
            to += Utf8Put(to, u);
        }
    }
    out.resize(static_cast<std::size_t>(to - out.data()));
    return AnsiString(std::move(out));
}

WideString Utf8DecodeWide(const AnsiString& bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::u16string out;
    out.reserve(n);
    std::size_t i = 0;
    while (i < n) {
        char32_t cp = 0;
        const std::size_t len = Utf8Decode(p + i, n - i, cp, TUtf8Surrogates::Accepted);
        if (len == 0) {
            out += kReplacement;
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
        i += len;
    }
    return WideString(std::move(out));
}

bool IsValidUtf8(const AnsiString& bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    for (std::size_t i = 0; i < n;) {
        char32_t cp = 0;
        const std::size_t len = Utf8Decode(p + i, n - i, cp, TUtf8Surrogates::Accepted);
        if (len == 0)
            return false;
        i += len;
    }
    return true;
}
