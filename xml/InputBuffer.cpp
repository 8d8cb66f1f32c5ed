#include "InputBuffer.h"

#include "Rvxmlstrings.h"
#include "platform/rtl/Utf8.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

// The ring holds block A at positions 0 to BlockSize - 1 with a zero at
// EndOfA, and block B at StartOfB to EndOfB - 1 with a zero at EndOfB. Passing
// the end of one block reads fresh data into the other one, unless the reader
// had stepped back into the old block, whose successor then still holds its
// data.

namespace {

// The ring of the last buffer destroyed on this thread, for the next one: a
// parse would otherwise ask the heap for a large block each time, and a
// large request makes the heap first merge every small block freed since
// (a document's tree leaves hundreds of thousands), which the next parse
// could simply have taken again.
thread_local std::unique_ptr<uint8_t[]> tSpareRing;

} // namespace

// The ring is not cleared: only bytes a read put there are ever looked at.
TInputBuffer::TInputBuffer()
    : FRing(tSpareRing ? std::move(tSpareRing)
                       : std::make_unique_for_overwrite<uint8_t[]>(RingSize)) {
    FRing[0] = 0;
    FRing[EndOfA] = 0;
    FRing[StartOfB] = 0;
    FRing[EndOfB] = 0;
}

TInputBuffer::TInputBuffer(TStream* stream) : TInputBuffer() {
    Init(stream);
}

TInputBuffer::~TInputBuffer() {
    if (!tSpareRing)
        tSpareRing = std::move(FRing);
}

void TInputBuffer::Fill(int start, int& length) {
    length = 0;
    if (FStream) {
        while (length < BlockSize) {
            int n = FStream->Read(FRing.get() + start + length, BlockSize - length);
            if (n <= 0)
                break;
            length += n;
        }
    }
    FRing[start + length] = 0;
    FCount = length;
}

void TInputBuffer::Init(TStream* stream) {
    FStream = stream;
    if (FStream)
        FStream->SetPosition(0);
    Fill(0, FLengthA);
    FLengthB = 0;
    FRing[EndOfB] = 0;
    FPosition = -1;
    FRefill = true;
    FHistoryCount = 0;
    FHistoryTop = 0;
    FPlainCount = 0;
    FUTF16 = false;
    FBigEndian = false;
    FUTF8Mark = false;
    FPendingLow = 0;
    FEncoding = US_ASCII;
    if (FLengthA >= 2 && FRing[0] == 0xFF && FRing[1] == 0xFE) {
        FUTF16 = true;
        FEncoding = UTF_16;
        FPosition = 1;
    } else if (FLengthA >= 2 && FRing[0] == 0xFE && FRing[1] == 0xFF) {
        FUTF16 = true;
        FBigEndian = true;
        FEncoding = UTF_16;
        FPosition = 1;
    } else if (FLengthA >= 3 && FRing[0] == 0xEF && FRing[1] == 0xBB && FRing[2] == 0xBF) {
        // XML 1.0 allows a UTF-8 byte-order mark; it selects UTF-8.
        FUTF8Mark = true;
        FEncoding = UTF_8;
        FPosition = 2;
    }
}

void TInputBuffer::SetEncoding(TEncoding encoding) {
    // UTF-16 needs its mark to be read at all; a UTF-8 mark is authoritative.
    if (FUTF16 || FUTF8Mark || encoding == UTF_16 || encoding == n_sup)
        return;
    FEncoding = encoding;
}

int TInputBuffer::ReadByte() {
    for (;;) {
        int next = FPosition + 1;
        if (next == EndOfA) {
            if (FRefill)
                Fill(StartOfB, FLengthB);
            else
                FRefill = true;
            FPosition = next;
            continue;
        }
        if (next == EndOfB) {
            if (FRefill)
                Fill(0, FLengthA);
            else
                FRefill = true;
            FPosition = -1;
            continue;
        }
        if (next < EndOfA) {
            if (next >= FLengthA)
                return -1;
        } else if (next - StartOfB >= FLengthB) {
            return -1;
        }
        FPosition = next;
        return FRing[next];
    }
}

void TInputBuffer::UnReadByte() {
    if (FPosition == 0) {
        FPosition = EndOfB - 1;
        FRefill = false;
    } else if (FPosition == EndOfA) {
        FPosition = EndOfA - 2;
        FRefill = false;
    } else if (FPosition > 0) {
        --FPosition;
    }
}

char16_t TInputBuffer::Decode(int& bytes) {
    bytes = 0;
    if (FUTF16) {
        int b1 = ReadByte();
        if (b1 < 0)
            return 0;
        int b2 = ReadByte();
        bytes = b2 < 0 ? 1 : 2;
        if (b2 < 0)
            b2 = 0;
        const auto unit = static_cast<char16_t>(FBigEndian ? b1 * 256 + b2 : b2 * 256 + b1);
        if (unit < 0xD800 || unit > 0xDFFF)
            return unit;
        // A surrogate half is part of a character only as the high half
        // followed by a low one: the pair is taken whole (its low half
        // delivered next), as a four-byte UTF-8 sequence is. A lone half is
        // an invalid character, recorded and read as "_" like a malformed
        // UTF-8 sequence, so that no writer ever has to encode it.
        if (unit <= 0xDBFF && bytes == 2) {
            const int c1 = ReadByte();
            const int c2 = c1 < 0 ? -1 : ReadByte();
            const int low = c2 < 0 ? 0 : FBigEndian ? c1 * 256 + c2 : c2 * 256 + c1;
            if (low >= 0xDC00 && low <= 0xDFFF) {
                bytes = 4;
                FPendingLow = static_cast<char16_t>(low);
                return unit;
            }
            if (c2 >= 0)
                UnReadByte();
            if (c1 >= 0)
                UnReadByte();
        }
        AddInvChar(unit);
        return u'_';
    }
    int b = ReadByte();
    if (b < 0)
        return 0;
    bytes = 1;
    if (FEncoding == UTF_8) {
        if (b < 0x80)
            return static_cast<char16_t>(b);
        // A byte that starts no well-formed sequence (a stray continuation,
        // an overlong form, an encoded surrogate, a code above U+10FFFF, a
        // sequence cut short) is an unmappable character: recorded and read
        // as "_". Only that byte is taken; what follows is read afresh.
        unsigned char sequence[4] = {static_cast<unsigned char>(b)};
        const int length = Utf8SequenceLength(sequence[0]);
        int taken = 0;
        while (taken + 1 < length) {
            const int next = ReadByte();
            if (next < 0)
                break;
            sequence[++taken] = static_cast<unsigned char>(next);
            if ((next & 0xC0) != 0x80)
                break;
        }
        char32_t code = 0;
        if (Utf8Decode(sequence, static_cast<std::size_t>(taken) + 1, code) == 0) {
            for (int i = 0; i < taken; ++i)
                UnReadByte();
            AddInvChar(static_cast<char16_t>(b));
            return u'_';
        }
        bytes = length;
        if (length == 4) {
            // One character above U+FFFF arrives as a surrogate pair, high
            // half first.
            code -= 0x10000;
            FPendingLow = static_cast<char16_t>(0xDC00 + (code & 0x3FF));
            return static_cast<char16_t>(0xD800 + (code >> 10));
        }
        return static_cast<char16_t>(code);
    }
    if (b == 0)
        return 0;
    TEncoding encoding = HasCodePageRow(FEncoding) ? FEncoding : US_ASCII;
    uint16_t c = iso[encoding - 1][b];
    if (c == 0) {
        AddInvChar(static_cast<char16_t>(b));
        return u'_';
    }
    return c;
}

char16_t TInputBuffer::GetCharDecoded(bool& switchFlag) {
    // The entry goes on top of the plain characters read before it.
    if (FPlainCount > 0)
        RecordPlainCharacters();
    int bytes = 0;
    char16_t ch;
    bool pairLow = FPendingLow != 0;
    if (pairLow) {
        ch = FPendingLow;
        FPendingLow = 0;
    } else {
        ch = Decode(bytes);
    }
    FHistory[FHistoryTop] = {ch, static_cast<uint8_t>(bytes), pairLow};
    FHistoryTop = (FHistoryTop + 1) % HistorySize;
    if (FHistoryCount < HistorySize)
        ++FHistoryCount;
    if (ch == u'%' && OnPReference)
        OnPReference(this, ch, switchFlag);
    else if (ch == 0 && OnEndOfBuffer)
        OnEndOfBuffer(this, ch, switchFlag);
    return ch;
}

WideString TInputBuffer::GetChars(int n, bool& switchFlag) {
    std::u16string out;
    switchFlag = false;
    for (int i = 0; i < n; ++i) {
        bool flag;
        out += GetChar(flag);
        switchFlag = switchFlag || flag;
    }
    return WideString(std::move(out));
}

void TInputBuffer::RecordPlainCharacters() {
    // The plain characters are the bytes just before the position, newest
    // last; they are found stepping back as UnReadByte steps.
    uint8_t bytes[HistorySize];
    int position = FPosition;
    for (int i = FPlainCount - 1; i >= 0; --i) {
        bytes[i] = FRing[position == EndOfA ? EndOfA - 1 : position];
        position = position == 0 ? EndOfB - 1 : position == EndOfA ? EndOfA - 2 : position - 1;
    }
    for (int i = 0; i < FPlainCount; ++i) {
        FHistory[FHistoryTop] = {bytes[i], 1, false};
        FHistoryTop = (FHistoryTop + 1) % HistorySize;
    }
    FPlainCount = 0;
}

char16_t TInputBuffer::UnGetCharAny() {
    if (FHistoryCount == 0)
        return 0;
    if (FPlainCount > 0) {
        const char16_t ch = FRing[FPosition == EndOfA ? EndOfA - 1 : FPosition];
        --FPlainCount;
        --FHistoryCount;
        UnReadByte();
        FPendingLow = 0;
        return ch;
    }
    FHistoryTop = (FHistoryTop + HistorySize - 1) % HistorySize;
    --FHistoryCount;
    const THistory& last = FHistory[FHistoryTop];
    if (last.pairLow) {
        FPendingLow = last.ch;
        return last.ch;
    }
    for (int i = 0; i < last.bytes; ++i)
        UnReadByte();
    // Stepping back over a high half drops its low half, which the sequence
    // delivers again.
    FPendingLow = 0;
    return last.ch;
}

void TInputBuffer::UnGetChars(int n) {
    for (int i = 0; i < n; ++i)
        UnGetChar();
}

char16_t TInputBuffer::GetPrevChar() {
    UnGetChar();
    bool flag;
    return GetChar(flag);
}

namespace {

// Printable ASCII other than "<" and "%": the bytes a plain run takes.
constexpr bool IsPlainByte(uint8_t b) {
    return b >= 0x20 && b < 0x80 && b != '<' && b != '%';
}

// The ASCII characters of a name: letters, digits, "_", ":", "." and "-".
constexpr bool IsAsciiNameByte(uint8_t b) {
    return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '_' ||
           b == ':' || b == '.' || b == '-';
}

struct TByteClasses {
    bool plain[256];
    bool text[256];
    bool name[256];
};

constexpr TByteClasses MakeByteClasses() {
    TByteClasses classes{};
    for (int b = 0; b < 256; ++b) {
        classes.plain[b] = IsPlainByte(static_cast<uint8_t>(b));
        classes.text[b] =
            IsPlainByte(static_cast<uint8_t>(b)) || b == '\t' || b == '\n' || b == '\r';
        classes.name[b] = IsAsciiNameByte(static_cast<uint8_t>(b));
    }
    return classes;
}

constexpr TByteClasses kByteClasses = MakeByteClasses();

// Whether any of the eight bytes of w is not plain: a byte of 0x80 or more,
// one below 0x20, "<" or "%". A byte flagged wrongly can only follow one that
// is rightly flagged, so a word without a flag is plain throughout.
bool WordHasStop(uint64_t w) {
    constexpr uint64_t ones = 0x0101010101010101ULL;
    constexpr uint64_t highs = 0x8080808080808080ULL;
    const uint64_t below20 = (w - ones * 0x20) & ~w;
    const uint64_t lt = w ^ (ones * '<');
    const uint64_t pc = w ^ (ones * '%');
    const uint64_t isLt = (lt - ones) & ~lt;
    const uint64_t isPc = (pc - ones) & ~pc;
    return ((w | below20 | isLt | isPc) & highs) != 0;
}

} // namespace

bool TInputBuffer::RunBounds(int& first, int& end) const {
    if (FEncoding != UTF_8 || FPendingLow != 0 || FUTF16)
        return false;
    first = FPosition + 1;
    if (first < EndOfA)
        end = FLengthA;
    else if (first >= StartOfB && first < EndOfB)
        end = StartOfB + FLengthB;
    else
        return false;
    return true;
}

void TInputBuffer::TakeRun(std::u16string& text, int first, int p) {
    const uint8_t* ring = FRing.get();
    // Widened in place: appending from byte iterators would build a
    // temporary string first.
    const std::size_t old = text.size();
    text.resize(old + static_cast<std::size_t>(p - first));
    char16_t* out = text.data() + old;
    for (int q = first; q < p; ++q)
        *out++ = ring[q];
    // Only the newest characters can be un-read.
    FPlainCount = std::min(HistorySize, FPlainCount + (p - first));
    FHistoryCount = std::min(HistorySize, FHistoryCount + (p - first));
    FPosition = p - 1;
}

int TInputBuffer::ScanRun(int first, int end, const bool* takes) const {
    const uint8_t* ring = FRing.get();
    int p = first;
    for (;;) {
        // Eight bytes at a time while none of them is other than plain.
        while (p + 8 <= end) {
            uint64_t w;
            std::memcpy(&w, ring + p, sizeof w);
            if (WordHasStop(w))
                break;
            p += 8;
        }
        // Then byte by byte over the next eight at most.
        const int limit = std::min(end, p + 8);
        while (p < limit && takes[ring[p]])
            ++p;
        if (p < limit || p == end)
            return p;
    }
}

void TInputBuffer::AppendPlainRun(std::u16string& text) {
    int first;
    int end;
    if (!RunBounds(first, end))
        return;
    const int p = ScanRun(first, end, kByteClasses.plain);
    if (p > first)
        TakeRun(text, first, p);
}

int TInputBuffer::AppendTextRun(std::u16string& text) {
    int first;
    int end;
    if (!RunBounds(first, end))
        return 0;
    const int p = ScanRun(first, end, kByteClasses.text);
    if (p <= first)
        return 0;
    const int lineFeeds =
        static_cast<int>(std::count(FRing.get() + first, FRing.get() + p, uint8_t{'\n'}));
    TakeRun(text, first, p);
    return lineFeeds;
}

void TInputBuffer::AppendNameRun(std::u16string& text) {
    int first;
    int end;
    if (!RunBounds(first, end))
        return;
    const uint8_t* ring = FRing.get();
    int p = first;
    while (p < end && kByteClasses.name[ring[p]])
        ++p;
    if (p > first)
        TakeRun(text, first, p);
}
