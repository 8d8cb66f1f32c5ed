/*
 * Supplies the default routines behind the parser's function variables and converts text between
 * 16-bit units and bytes. Single characters pass through UChr and IChr, which use the code-page
 * rows, while whole texts bound for UTF-8 go through AppendUtf8Text so that surrogate pairs are
 * joined. What cannot be converted becomes "_" and is noted by AddInvChar in a record kept per
 * thread. Nothing here empties that record, so it gathers characters over successive conversions
 * until a caller clears invChars().
 */
#include "Rvxmlstrings.h"

#include "platform/rtl/Utf8.h"

#include <cstdio>

// Unlike the invalid-character record, these variables are shared by all threads, so replacing one
// affects every parse in the process.
TXMLLengthFunc XMLLength = WLength;
TXMLCompareFunc XMLCompareStr = WCompareStr;
TXMLCompareFunc XMLCompareText = WCompareText;
TXMLTrimFunc XMLTrim = WTrim;
TXMLOrdFunc XMLOrd = UOrd;
TXMLCopyFunc XMLCopy = WStrCopy;
TXMLUpCaseFunc XMLUpCase = WUpCase;

char16_t CharsToWideChar(uint8_t hi, uint8_t lo) {
    return static_cast<char16_t>(hi * 256 + lo);
}

uint8_t LoChar(char16_t c) {
    return static_cast<uint8_t>(c & 0xFF);
}

uint8_t HiChar(char16_t c) {
    return static_cast<uint8_t>(c >> 8);
}

int UOrd(char16_t c) {
    return static_cast<int>(c);
}

// Stops at an embedded zero unit, so "ab", a zero and "c" give 2. The comparisons and WTrim work
// on the full text instead.
int WLength(const WideString& s) {
    const std::u16string& u = s.u16();
    std::size_t n = u.find(u'\0');
    return static_cast<int>(n == std::u16string::npos ? u.size() : n);
}

// Length decides before content, so this is no dictionary order: "b" sorts before "aa".
int WCompareStr(const WideString& a, const WideString& b) {
    if (a.Length() != b.Length())
        return a.Length() < b.Length() ? -1 : 1;
    for (int i = 1; i <= a.Length(); ++i)
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    return 0;
}

namespace {
char16_t UpLow(char16_t c) {
    return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
}
} // namespace

int WCompareText(const WideString& a, const WideString& b) {
    if (a.Length() != b.Length())
        return a.Length() < b.Length() ? -1 : 1;
    for (int i = 1; i <= a.Length(); ++i) {
        char16_t x = a[i];
        char16_t y = b[i];
        // The limit of 256 is wider than its effect: UpLow changes only "a" to "z", so U+00E9 and
        // U+00C9 still compare as different.
        if (x < 256 && y < 256) {
            x = UpLow(x);
            y = UpLow(y);
        }
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

namespace {
bool IsTrimmed(char16_t c) {
    return c == u'\t' || c == u'\n' || c == u'\r' || c == u' ';
}
} // namespace

WideString WTrim(const WideString& s) {
    const std::u16string& u = s.u16();
    std::size_t first = 0;
    std::size_t last = u.size();
    while (first < last && IsTrimmed(u[first]))
        ++first;
    // The test against first keeps the two ends from crossing: text made only of white space
    // leaves first equal to last and gives an empty string.
    while (last > first && IsTrimmed(u[last - 1]))
        --last;
    if (first == 0 && last == u.size())
        return s;
    return WideString(u.substr(first, last - first));
}

char16_t WUpCase(char16_t c) {
    return UpLow(c);
}

// The assignment is itself the loop test, so the terminating zero is copied before the loop ends.
// The destination needs room for it, and the source must end with one.
char16_t* WStrCopy(char16_t* destination, const char16_t* source) {
    char16_t* d = destination;
    while ((*d++ = *source++) != 0) {
    }
    return destination;
}

// ---------------------------------------------------------------------------
// Code pages

char16_t UChr(uint8_t byte, TEncoding encoding) {
    if (!HasCodePageRow(encoding))
        return byte;
    // Rows start at encoding 1, so US_ASCII, which is 11, reads row 10.
    uint16_t c = iso[encoding - 1][byte];
    // Byte 0 is excepted because its character really is zero; for other bytes a zero entry means
    // no mapping.
    if (c == 0 && byte != 0) {
        AddInvChar(byte);
        return u'_';
    }
    return c;
}

uint8_t IChr(char16_t c, TEncoding encoding) {
    // The row is not consulted up to 126, so these characters keep their value as the byte and are
    // never recorded.
    if (c <= 126)
        return static_cast<uint8_t>(c);
    if (!HasCodePageRow(encoding)) {
        if (c <= 0xFF)
            return static_cast<uint8_t>(c);
        AddInvChar(c);
        return '_';
    }
    const uint16_t* row = iso[encoding - 1];
    // The character is at least 127 here, so it cannot match an unmapped entry, which holds 0. The
    // lowest matching byte wins.
    for (int b = 128; b <= 255; ++b)
        if (row[b] == c)
            return static_cast<uint8_t>(b);
    AddInvChar(c);
    return '_';
}

namespace {
// A whole text as UTF-8: a surrogate pair becomes the one four-byte sequence
// of its character. A lone surrogate unit encodes no character, and its
// three-byte form is no valid UTF-8: it is written as "_" and recorded, as a
// character an 8-bit code page lacks is.
void AppendUtf8Text(std::string& out, const std::u16string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        if (c < 0xD800 || c > 0xDFFF) {
            Utf8Append(out, c);
        } else if (c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                   text[i + 1] <= 0xDFFF) {
            // Each half carries ten bits. For D83D DE00, 3D shifted by ten is F400 and the low
            // half adds 200, so 10000 + F400 + 200 gives U+1F600.
            Utf8Append(out, 0x10000u + ((c - 0xD800u) << 10) + (text[i + 1] - 0xDC00u));
            // Skips the low half, which would otherwise be met again as a lone surrogate.
            ++i;
        } else {
            AddInvChar(c);
            out += '_';
        }
    }
}
} // namespace

AnsiString WideCharToMB(char16_t ch) {
    std::string out;
    Utf8Append(out, ch);
    return AnsiString(std::move(out));
}

char16_t MBToWideChar(const AnsiString& s) {
    if (s.IsEmpty())
        return 0;
    // Positions past the end read as 0, so a sequence cut short still yields a value, with zero
    // bits for the absent bytes.
    auto byte = [&](int i) -> unsigned {
        return i < s.Length() ? static_cast<unsigned char>(s.data()[i]) : 0u;
    };
    unsigned b = byte(0);
    if (b < 0x80)
        return static_cast<char16_t>(b);
    if ((b & 0xE0) == 0xC0)
        return static_cast<char16_t>((b & 0x1F) * 64 + (byte(1) & 0x3F));
    // The bytes E2 82 AC give 2 * 4096 + 2 * 64 + 44 = 8364, which is U+20AC.
    if ((b & 0xF0) == 0xE0)
        return static_cast<char16_t>((b & 0x0F) * 4096 + (byte(1) & 0x3F) * 64 + (byte(2) & 0x3F));
    // Continuation bytes and lead bytes from F0 upward come back as their own value, since one
    // 16-bit unit cannot hold a four-byte character.
    return static_cast<char16_t>(b);
}

WideString AnsiToUnicode(const AnsiString& s, TEncoding encoding) {
    if (encoding == UTF_8 || encoding == UTF_16)
        return AnsiToWide(s);
    std::u16string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i)
        out += UChr(static_cast<uint8_t>(s.data()[i]), encoding);
    return WideString(std::move(out));
}

WideString UnicodeToAnsi(const WideString& s, TEncoding encoding) {
    if (encoding == UTF_16)
        return s;
    if (encoding == UTF_8) {
        std::string bytes;
        AppendUtf8Text(bytes, s.u16());
        return AnsiToWide(AnsiString(std::move(bytes)));
    }
    // The result is still a 16-bit string, but each unit now holds one byte value from 0 to 255.
    std::u16string out;
    out.reserve(s.size());
    for (char16_t c : s.u16())
        out += static_cast<char16_t>(IChr(c, encoding));
    return WideString(std::move(out));
}

AnsiString UnicodeToShort(const WideString& s, TEncoding encoding, TByteOrder byteOrder) {
    const std::u16string& u = s.u16();
    std::string out;
    if (encoding == UTF_16) {
        out.reserve(u.size() * 2);
        // Units are split as they stand, surrogates included, and nothing is recorded. U+20AC
        // becomes AC 20 in little-endian order and 20 AC in big-endian order.
        for (char16_t c : u) {
            char hi = static_cast<char>(c >> 8);
            char lo = static_cast<char>(c & 0xFF);
            if (byteOrder == boBigEndian) {
                out += hi;
                out += lo;
            } else {
                out += lo;
                out += hi;
            }
        }
    } else if (encoding == UTF_8) {
        out.reserve(u.size());
        AppendUtf8Text(out, u);
    } else {
        out.reserve(u.size());
        for (char16_t c : u)
            out += static_cast<char>(IChr(c, encoding));
    }
    return AnsiString(std::move(out));
}

// ---------------------------------------------------------------------------
// Invalid-character record

TStringBuffer& invChars() {
    // Per thread, so that parses on different threads keep their own records.
    thread_local TStringBuffer record(50);
    return record;
}

bool InvCharExists(char16_t c) {
    for (char16_t x : invChars().View())
        if (x == c)
            return true;
    return false;
}

// The search keeps entries unique, so the record grows with the number of distinct characters, not
// with the length of the text.
void AddInvChar(char16_t c) {
    if (!InvCharExists(c))
        invChars().Cat(c);
}

AnsiString InvCharsToString(const WideString& record) {
    std::string out;
    char item[24];
    for (int i = 1; i <= record.Length(); ++i) {
        // The longest item is ten characters plus the zero, as a unit prints at most four hex
        // digits, so it fits the 24 bytes.
        std::snprintf(item, sizeof item, i == 1 ? "(0x%04X)" : ", (0x%04X)",
                      static_cast<unsigned>(record[i]));
        out += item;
    }
    return AnsiString(std::move(out));
}
