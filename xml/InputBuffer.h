#pragma once
// Reads a document's bytes from a stream in large blocks and hands out one
// 16-bit character at a time, decoded from UTF-16 (recognised by its
// byte-order mark), UTF-8 or an 8-bit code page, with un-reading of a short
// look-ahead, also across the boundary where a new block was read. Bytes
// that encode no character (a malformed UTF-8 sequence, a lone UTF-16
// surrogate, a byte the code page leaves unmapped) are recorded in the
// invalid-character record and read as "_".

#include "Rvcodepages.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/WideString.h"

#include <functional>
#include <memory>
#include <string>

class TInputBuffer {
public:
    // Sender, the character read (may be replaced), the switch flag (may be set).
    using TBufferEvent = std::function<void(TInputBuffer* sender, char16_t& ch, bool& switchFlag)>;

    // Bytes of one block and of one stream read.
    static constexpr int BlockSize = 102401;

    TInputBuffer();
    explicit TInputBuffer(TStream* stream);
    TInputBuffer(const TInputBuffer&) = delete;
    TInputBuffer& operator=(const TInputBuffer&) = delete;
    ~TInputBuffer();

    // Seeks the stream to its start, reads the first block and selects the
    // decoder by the byte-order mark: FF FE or FE FF select UTF-16, EF BB BF
    // selects UTF-8, anything else US-ASCII.
    void Init(TStream* stream);
    // Switches the decoder for the following characters. UTF-16 input stays
    // UTF-16, input that began with a UTF-8 mark stays UTF-8, and UTF-16
    // cannot be selected without its mark.
    void SetEncoding(TEncoding encoding);
    TEncoding GetEncoding() const { return FEncoding; }
    bool IsUTF16() const { return FUTF16; }
    bool IsBigEndian() const { return FBigEndian; }
    void SetFileName(const AnsiString& name) { FFileName = name; }
    const AnsiString& GetFileName() const { return FFileName; }

    // The next character; 0 marks the end of the input. switchFlag is set
    // as the events decide.
    char16_t GetChar(bool& switchFlag) {
        switchFlag = false;
        // The common case in one step: an ASCII byte of UTF-8 input inside
        // the block being read, which decodes to itself and fires no event.
        if (FEncoding == UTF_8 && FPendingLow == 0 && !FUTF16) {
            const int next = FPosition + 1;
            const bool inBlock =
                next < EndOfA ? next < FLengthA : next >= StartOfB && next - StartOfB < FLengthB;
            if (inBlock) {
                const uint8_t b = FRing[next];
                if (b != 0 && b < 0x80 && b != '%') {
                    FPosition = next;
                    const char16_t ch = b;
                    if (FPlainCount < HistorySize)
                        ++FPlainCount;
                    if (FHistoryCount < HistorySize)
                        ++FHistoryCount;
                    return ch;
                }
            }
        }
        return GetCharDecoded(switchFlag);
    }
    WideString GetChars(int n, bool& switchFlag);
    // Steps back over the last character read; answers it (0 when there is
    // nothing to un-read).
    char16_t UnGetChar() {
        // The common case in one step: a plain character inside a block.
        if (FPlainCount > 0 && FPosition > 0 && FPosition != EndOfA) {
            const char16_t ch = FRing[FPosition];
            --FPlainCount;
            --FHistoryCount;
            --FPosition;
            FPendingLow = 0;
            return ch;
        }
        return UnGetCharAny();
    }
    void UnGetChars(int n);
    // Un-reads one character and reads it again.
    char16_t GetPrevChar();
    // Reads on, as GetChar would, over the characters of UTF-8 input that
    // are printable ASCII other than "<" and "%" (those that decode to
    // themselves and fire no event), up to the end of the block being read,
    // and appends them to text. The text of a document is read this way in
    // runs instead of one call per character.
    void AppendPlainRun(std::u16string& text);
    // As AppendPlainRun, over tabs, line feeds and carriage returns too;
    // answers how many line feeds the run took.
    int AppendTextRun(std::u16string& text);
    // As AppendPlainRun, over the ASCII characters of a name (letters,
    // digits, "_", ":", "." and "-"), so that names are read in runs too.
    void AppendNameRun(std::u16string& text);

    TBufferEvent OnEndOfBuffer;
    TBufferEvent OnPReference;

private:
    static constexpr int RingSize = 2 * (BlockSize + 1);
    static constexpr int EndOfA = BlockSize;
    static constexpr int StartOfB = BlockSize + 1;
    static constexpr int EndOfB = RingSize - 1;
    // How many characters can be un-read.
    static constexpr int HistorySize = 64;

    // A byte, or -1 past the end of the data (the position then stays).
    int ReadByte();
    void UnReadByte();
    void Fill(int start, int& length);
    char16_t Decode(int& bytes);
    // GetChar past its common case.
    char16_t GetCharDecoded(bool& switchFlag);
    // UnGetChar for any character.
    char16_t UnGetCharAny();
    // Where a run may begin and the end of the block it is in; false when
    // the input is not read in runs (not UTF-8, or a low surrogate pending).
    bool RunBounds(int& first, int& end) const;
    // The end of the run from first, before end, of the bytes takes marks.
    int ScanRun(int first, int end, const bool* takes) const;
    // Takes the characters first to p - 1 of the ring as read: appended to
    // text and recorded for un-reading.
    void TakeRun(std::u16string& text, int first, int p);

    TEncoding FEncoding = US_ASCII;
    bool FUTF16 = false;
    bool FBigEndian = false;
    // A UTF-8 byte-order mark fixes the decoder.
    bool FUTF8Mark = false;
    // The low surrogate still to deliver after a four-byte UTF-8 sequence or
    // a UTF-16 surrogate pair.
    char16_t FPendingLow = 0;
    AnsiString FFileName;
    TStream* FStream = nullptr;
    std::unique_ptr<uint8_t[]> FRing;
    int FPosition = -1;
    int FCount = 0;
    int FLengthA = 0;
    int FLengthB = 0;
    bool FRefill = true;
    // Byte lengths and characters of the last characters read, newest last.
    // Four bytes, so that an entry is written in one store.
    struct THistory {
        char16_t ch;
        uint8_t bytes;
        // The second half of a surrogate pair decoded as one character.
        bool pairLow;
    };
    static_assert((HistorySize & (HistorySize - 1)) == 0, "the history wraps by masking");
    THistory FHistory[HistorySize];
    int FHistoryTop = 0;
    int FHistoryCount = 0;
    // How many of the newest characters read (at most HistorySize) are
    // plain: an ASCII byte of UTF-8 input that decoded to itself. They have
    // no entry in FHistory, being the bytes just before the position; the
    // entries are written only when a character of another kind is read
    // on top of them (RecordPlainCharacters). Counted in FHistoryCount.
    int FPlainCount = 0;
    void RecordPlainCharacters();
};
