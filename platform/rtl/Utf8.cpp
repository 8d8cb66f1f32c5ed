#include "Utf8.h"

#include <string>

namespace {

constexpr char16_t kReplacement = 0xFFFD;

// Length of the well-formed sequence at i, 0 when malformed; cp receives the
// code point.
std::size_t Sequence(const unsigned char* p, std::size_t n, std::size_t i, char32_t& cp) {
    const unsigned char b = p[i];
    std::size_t len = 0;
    char32_t min = 0;
    if (b < 0x80) {
        cp = b;
        return 1;
    }
    if (b >= 0xC2 && b <= 0xDF) {
        len = 2;
        cp = b & 0x1F;
        min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3;
        cp = b & 0x0F;
        min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4;
        cp = b & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    if (i + len > n) {
        return 0;
    }
    for (std::size_t k = 1; k < len; ++k) {
        const unsigned char c = p[i + k];
        if ((c & 0xC0) != 0x80) {
            return 0;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF) {
        return 0;
    }
    return len;
}

} // namespace

AnsiString Utf8EncodeWide(const WideString& text) {
    std::string out;
    out.reserve(text.size() * 3);
    for (const char16_t u : text.view()) {
        if (u < 0x80) {
            out += static_cast<char>(u);
        } else if (u < 0x800) {
            out += static_cast<char>(0xC0 | (u >> 6));
            out += static_cast<char>(0x80 | (u & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (u >> 12));
            out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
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
        const std::size_t len = Sequence(p, n, i, cp);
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
        const std::size_t len = Sequence(p, n, i, cp);
        if (len == 0) {
            return false;
        }
        i += len;
    }
    return true;
}
