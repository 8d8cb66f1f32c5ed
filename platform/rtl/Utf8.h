#pragma once
// UTF-8 coding of 16-bit text, and the one decoder of a UTF-8 sequence that
// every reader of UTF-8 bytes shares (the display of 8-bit text, the XML
// input buffer and the conversions below).
//
// Encoding takes each code unit on its own (a surrogate half becomes its own
// three-byte sequence), so that any 16-bit text survives a round trip.
// Decoding reads one- to four-byte sequences: a four-byte sequence becomes a
// surrogate pair, the encoder's three-byte halves are read back as they
// were, and a malformed or cut-off sequence gives U+FFFD for its lead byte.

#include "AnsiString.h"
#include "WideString.h"

#include <cstddef>
#include <string>

// Whether the three-byte forms of U+D800 to U+DFFF count as well formed:
// strict UTF-8 refuses them; the round trip of 16-bit text above needs them.
enum class TUtf8Surrogates { Refused, Accepted };

// The length of the sequence a lead byte starts: 1 for ASCII, 2 to 4, or 0 for
// a byte that starts none (a continuation byte, 0xC0, 0xC1, 0xF5 and above).
constexpr int Utf8SequenceLength(unsigned char lead) {
    return lead < 0x80                    ? 1
           : lead >= 0xC2 && lead <= 0xDF ? 2
           : lead >= 0xE0 && lead <= 0xEF ? 3
           : lead >= 0xF0 && lead <= 0xF4 ? 4
                                          : 0;
}

// Decodes the sequence at the start of the n bytes at p: answers its length
// and stores its code point, or answers 0 when the sequence is malformed (a
// byte that starts none, a missing continuation byte, an overlong form, a
// code above U+10FFFF, an encoded surrogate unless accepted) or cut off by
// the end of the bytes.
constexpr std::size_t Utf8Decode(const unsigned char* p, std::size_t n, char32_t& cp,
                                 TUtf8Surrogates surrogates = TUtf8Surrogates::Refused) {
    if (n == 0)
        return 0;
    const std::size_t length = static_cast<std::size_t>(Utf8SequenceLength(p[0]));
    if (length == 0 || length > n)
        return 0;
    if (length == 1) {
        cp = p[0];
        return 1;
    }
    char32_t code = p[0] & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        if ((p[k] & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (p[k] & 0x3F);
    }
    constexpr char32_t kMinimum[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kMinimum[length] || code > 0x10FFFF)
        return 0;
    if (surrogates == TUtf8Surrogates::Refused && code >= 0xD800 && code <= 0xDFFF)
        return 0;
    cp = code;
    return length;
}

// Appends the UTF-8 form of one code point (a surrogate half included, as its
// own three-byte sequence).
void Utf8Append(std::string& out, char32_t cp);

AnsiString Utf8EncodeWide(const WideString& text);
WideString Utf8DecodeWide(const AnsiString& bytes);
// True when the bytes are well-formed UTF-8, the encoder's surrogate halves
// included.
bool IsValidUtf8(const AnsiString& bytes);
