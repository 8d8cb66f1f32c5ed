#pragma once
// UTF-8 coding of 16-bit text.
//
// Encoding takes each code unit on its own (a surrogate half becomes its own
// three-byte sequence), so that any 16-bit text survives a round trip.
// Decoding reads one- to four-byte sequences: a four-byte sequence becomes a
// surrogate pair, the encoder's three-byte halves are read back as they
// were, and a malformed or cut-off sequence gives U+FFFD for its lead byte.

#include "AnsiString.h"
#include "WideString.h"

AnsiString Utf8EncodeWide(const WideString& text);
WideString Utf8DecodeWide(const AnsiString& bytes);
// True when the bytes are well-formed UTF-8.
bool IsValidUtf8(const AnsiString& bytes);
