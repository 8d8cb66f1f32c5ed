// Input buffer: byte-order marks, decoders, un-reading, block boundaries.

#include "XmlTestSupport.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <random>

using xmltest::W;

namespace {

// A memory stream that counts the reads made on it.
class TCountingStream : public TMemoryStream {
public:
    explicit TCountingStream(const std::string& bytes) {
        Write(bytes.data(), static_cast<int>(bytes.size()));
        SetPosition(0);
    }
    int Read(void* buffer, int count) override {
        ++reads;
        return TMemoryStream::Read(buffer, count);
    }
    int reads = 0;
};

std::u16string ReadAll(TInputBuffer& buffer) {
    std::u16string out;
    bool flag;
    for (char16_t c = buffer.GetChar(flag); c != 0; c = buffer.GetChar(flag))
        out += c;
    return out;
}

std::u16string Decode(const std::string& bytes, TEncoding encoding = n_sup) {
    TStringStream stream{AnsiString(bytes)};
    TInputBuffer buffer(&stream);
    if (encoding != n_sup)
        buffer.SetEncoding(encoding);
    return ReadAll(buffer);
}

} // namespace

TEST(InputBuffer, ByteOrderMarks) {
    EXPECT_EQ(Decode(std::string("\xFF\xFE<\0a\0", 6)), u"<a");
    EXPECT_EQ(Decode(std::string("\xFE\xFF\0<\0a", 6)), u"<a");
    // U+0100 holds a zero byte and is no end of input.
    EXPECT_EQ(Decode(std::string("\xFF\xFE\x00\x01x\0", 6)), u"\u0100x");
    EXPECT_EQ(Decode(std::string("\xFE\xFF\x01\x00\0x", 6)), u"\u0100x");
    // A UTF-8 mark selects UTF-8 and is not delivered.
    EXPECT_EQ(Decode("\xEF\xBB\xBF\xC3\xA9"), u"\u00E9");

    TStringStream stream{AnsiString("\xEF\xBB\xBF\xC3\xA9")};
    TInputBuffer buffer(&stream);
    EXPECT_EQ(buffer.GetEncoding(), UTF_8);
    buffer.SetEncoding(i8859_1);
    EXPECT_EQ(ReadAll(buffer), u"\u00E9");

    TStringStream utf16{AnsiString(std::string("\xFE\xFF\0a", 4))};
    TInputBuffer wide(&utf16);
    EXPECT_TRUE(wide.IsUTF16());
    EXPECT_TRUE(wide.IsBigEndian());
    wide.SetEncoding(i8859_1);
    EXPECT_EQ(ReadAll(wide), u"a");
}

TEST(InputBuffer, EightBitDecoders) {
    invChars().Clear();
    EXPECT_EQ(Decode("a\x80\xFF"), u"a__");
    EXPECT_EQ(invChars().DataString(), W(u"\u0080\u00FF"));
    invChars().Clear();
    EXPECT_EQ(Decode("\xA0\xFF\x9F", i8859_1), u"\u00A0\u00FF_");
    EXPECT_EQ(Decode("\xAB", i8859_2), u"\u0164");
    EXPECT_EQ(Decode("\xA1\xA4", i8859_7), u"\u02BD_");
    EXPECT_EQ(Decode("\xC0", i8859_5), u"\u0420");
    invChars().Clear();
    Decode("\x80\x81\x80");
    EXPECT_EQ(InvCharsToString(invChars().DataString()), AnsiString("(0x0080), (0x0081)"));
    invChars().Clear();
    // A declaration of UTF-16 without its mark keeps the 8-bit decoder.
    EXPECT_EQ(Decode("ab", UTF_16), u"ab");
}

TEST(InputBuffer, Utf8Decoder) {
    EXPECT_EQ(Decode("\xC3\xA9", UTF_8), u"\u00E9");
    EXPECT_EQ(Decode("\xE2\x82\xAC", UTF_8), u"\u20AC");
    // Above U+FFFF: one surrogate pair.
    EXPECT_EQ(Decode("\xF0\x9F\x98\x80!", UTF_8), u"\U0001F600!");
    EXPECT_EQ(Decode("\xF4\x8F\xBF\xBF", UTF_8), u"\U0010FFFF");
    // Invalid UTF-8 is an unmappable character: each byte that starts no
    // well-formed sequence is recorded and read as "_", and the bytes after
    // it are read afresh, so no following character (or "<") is lost. The
    // record names each byte once.
    struct Case {
        const char* name;
        std::string bytes;
        std::u16string text;
        const char* record;
    };
    const Case cases[] = {
        {"lead byte before ASCII", "\xF0\x41\x42", u"_AB", "(0x00F0)"},
        {"Latin-1 sharp s before markup", "\xDF<", u"_<", "(0x00DF)"},
        {"stray continuation byte",
         "a\x80"
         "b",
         u"a_b", "(0x0080)"},
        {"overlong two-byte form", "\xC0\xAFx", u"__x", "(0x00C0), (0x00AF)"},
        {"overlong three-byte form", "\xE0\x80\xAFx", u"___x", "(0x00E0), (0x0080), (0x00AF)"},
        {"encoded surrogate", "\xED\xA0\x80x", u"___x", "(0x00ED), (0x00A0), (0x0080)"},
        {"code above U+10FFFF", "\xF4\x90\x80\x80", u"____", "(0x00F4), (0x0090), (0x0080)"},
        {"five-byte lead", "\xF8\x80", u"__", "(0x00F8), (0x0080)"},
        {"sequence cut short by ASCII", "\xE2\x82z", u"__z", "(0x00E2), (0x0082)"},
        {"sequence cut short at the end", "a\xE2\x82", u"a__", "(0x00E2), (0x0082)"},
        {"four-byte sequence cut short", "\xF0\x9F\x98", u"___", "(0x00F0), (0x009F), (0x0098)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        invChars().Clear();
        EXPECT_EQ(Decode(c.bytes, UTF_8), c.text);
        EXPECT_EQ(InvCharsToString(invChars().DataString()), AnsiString(c.record));
    }
    invChars().Clear();

    TStringStream stream{AnsiString("\xC3\xA9z")};
    TInputBuffer buffer(&stream);
    buffer.SetEncoding(UTF_8);
    bool flag;
    EXPECT_EQ(buffer.GetChar(flag), u'\u00E9');
    EXPECT_EQ(buffer.UnGetChar(), u'\u00E9');
    EXPECT_EQ(buffer.GetChar(flag), u'\u00E9');
    EXPECT_EQ(buffer.GetPrevChar(), u'\u00E9');
    EXPECT_EQ(buffer.GetChars(1, flag), W(u"z"));

    // Un-reading the halves of a pair, one or both.
    TStringStream pair{AnsiString("\xF0\x9F\x98\x80z")};
    TInputBuffer pairs(&pair);
    pairs.SetEncoding(UTF_8);
    EXPECT_EQ(pairs.GetChar(flag), 0xD83D);
    EXPECT_EQ(pairs.GetChar(flag), 0xDE00);
    EXPECT_EQ(pairs.UnGetChar(), 0xDE00);
    EXPECT_EQ(pairs.GetChar(flag), 0xDE00);
    pairs.UnGetChars(2);
    EXPECT_EQ(pairs.GetChars(3, flag), W(u"\U0001F600z"));
    pairs.UnGetChars(3);
    EXPECT_EQ(pairs.GetChar(flag), 0xD83D);
    pairs.UnGetChar();
    EXPECT_EQ(pairs.GetChars(3, flag), W(u"\U0001F600z"));
}

// A UTF-16 surrogate is part of a character only as a high half followed by
// a low one; any other half is an invalid character, recorded and read as
// "_" as a malformed UTF-8 sequence is, and what follows it is read afresh.
TEST(InputBuffer, Utf16LoneSurrogatesAreInvalidCharacters) {
    struct Case {
        const char* name;
        std::u16string units;
        std::u16string text;
        const char* record;
    };
    const Case cases[] = {
        {"pair", u"a\U0001F600b", u"a\U0001F600b", ""},
        {"high half before ASCII", {0xD800, u'<'}, u"_<", "(0xD800)"},
        {"high half at the end", {u'a', 0xDBFF}, u"a_", "(0xDBFF)"},
        {"low half alone", {0xDC00, u'a'}, u"_a", "(0xDC00)"},
        {"two high halves, then a low one", {0xD800, 0xD83D, 0xDE00}, u"_\U0001F600", "(0xD800)"},
        {"low half before the high one", {0xDE00, 0xD83D}, u"__", "(0xDE00), (0xD83D)"},
    };
    for (bool bigEndian : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (bigEndian ? ", big-endian" : ", little-endian"));
            std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
            for (char16_t u : c.units) {
                const char hi = static_cast<char>(u >> 8);
                const char lo = static_cast<char>(u & 0xFF);
                bytes += bigEndian ? hi : lo;
                bytes += bigEndian ? lo : hi;
            }
            invChars().Clear();
            EXPECT_EQ(Decode(bytes), c.text);
            EXPECT_EQ(InvCharsToString(invChars().DataString()), AnsiString(c.record));
        }
    }
    // A big-endian odd last byte that reads as a high half.
    invChars().Clear();
    EXPECT_EQ(Decode(std::string("\xFE\xFF\0a\xD8", 5)), u"a_");
    EXPECT_EQ(invChars().DataString(), W(u"\xD800"));
    invChars().Clear();

    // A pair un-reads as one character, or as its low half alone.
    TStringStream stream{AnsiString(std::string("\xFF\xFE\x3D\xD8\x00\xDEz\0", 8))};
    TInputBuffer buffer(&stream);
    bool flag;
    EXPECT_EQ(buffer.GetChars(2, flag), W(u"\U0001F600"));
    EXPECT_EQ(buffer.UnGetChar(), 0xDE00);
    EXPECT_EQ(buffer.GetChar(flag), 0xDE00);
    buffer.UnGetChars(2);
    EXPECT_EQ(buffer.GetChars(3, flag), W(u"\U0001F600z"));
}

TEST(InputBuffer, EndOfInputIsSticky) {
    TStringStream stream{AnsiString("ab")};
    TInputBuffer buffer(&stream);
    bool flag;
    EXPECT_EQ(buffer.GetChars(2, flag), W(u"ab"));
    EXPECT_EQ(buffer.GetChar(flag), 0);
    EXPECT_EQ(buffer.GetChar(flag), 0);
    buffer.UnGetChars(3);
    EXPECT_EQ(buffer.GetChar(flag), u'b');
    EXPECT_EQ(buffer.GetChar(flag), 0);
    // A zero byte inside the data also reads as the end mark.
    EXPECT_EQ(Decode(std::string("a\0b", 3)), u"a");
}

TEST(InputBuffer, BlockBoundaries) {
    for (int size : {TInputBuffer::BlockSize - 1, TInputBuffer::BlockSize,
                     TInputBuffer::BlockSize + 1, 2 * TInputBuffer::BlockSize,
                     2 * TInputBuffer::BlockSize + 5, 3 * TInputBuffer::BlockSize + 7}) {
        std::string bytes;
        for (int i = 0; i < size; ++i)
            bytes += static_cast<char>('a' + i % 26);
        std::u16string decoded = Decode(bytes);
        ASSERT_EQ(decoded.size(), bytes.size()) << size;
        EXPECT_EQ(decoded[static_cast<std::size_t>(size - 1)], static_cast<char16_t>(bytes.back()));
    }
}

TEST(InputBuffer, UnreadingAcrossTheBlockBoundaryReadsNoFurther) {
    std::string bytes;
    for (int i = 0; i < 2 * TInputBuffer::BlockSize + 10; ++i)
        bytes += static_cast<char>('a' + i % 26);
    TCountingStream stream(bytes);
    TInputBuffer buffer(&stream);
    bool flag;
    for (int i = 0; i < TInputBuffer::BlockSize - 2; ++i)
        buffer.GetChar(flag);
    // The last two bytes of block A, then the first three of block B.
    std::u16string ahead;
    for (int i = 0; i < 5; ++i)
        ahead += buffer.GetChar(flag);
    int reads = stream.reads;
    buffer.UnGetChars(5);
    std::u16string again;
    for (int i = 0; i < 5; ++i)
        again += buffer.GetChar(flag);
    EXPECT_EQ(again, ahead);
    EXPECT_EQ(stream.reads, reads);
    // The rest arrives intact, also across the next boundary back into A.
    std::u16string rest = ReadAll(buffer);
    ASSERT_EQ(rest.size(), bytes.size() - TInputBuffer::BlockSize - 3);
    for (std::size_t i = 0; i < rest.size(); ++i)
        ASSERT_EQ(rest[i], static_cast<char16_t>(bytes[TInputBuffer::BlockSize + 3 + i])) << i;

    // Stepping back from the start of block A into the end of block B.
    TCountingStream again2(bytes);
    TInputBuffer second(&again2);
    for (int i = 0; i < 2 * TInputBuffer::BlockSize - 1; ++i)
        second.GetChar(flag);
    std::u16string pair;
    pair += second.GetChar(flag);
    pair += second.GetChar(flag);
    second.UnGetChars(2);
    EXPECT_EQ(second.GetChar(flag), pair[0]);
    EXPECT_EQ(second.GetChar(flag), pair[1]);
    EXPECT_EQ(second.GetChar(flag), static_cast<char16_t>(bytes[2 * TInputBuffer::BlockSize + 1]));
}

// Reading the plain runs of UTF-8 text in one step gives what reading them a
// character at a time gives, across block boundaries too, and what a run has
// read can be un-read like single characters.
TEST(InputBuffer, PlainRunsReadAsSingleCharactersDo) {
    std::string bytes = "\xEF\xBB\xBF";
    while (bytes.size() < 2 * TInputBuffer::BlockSize + 500)
        bytes += "<Value>0.1234 &amp; 50%x\r\n   \xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80</Value>";
    TStringStream one{AnsiString(bytes)};
    TInputBuffer single(&one);
    const std::u16string expected = ReadAll(single);

    TStringStream two{AnsiString(bytes)};
    TInputBuffer runs(&two);
    std::u16string got;
    bool flag;
    for (;;) {
        runs.AppendPlainRun(got);
        const char16_t c = runs.GetChar(flag);
        if (c == 0)
            break;
        got += c;
    }
    EXPECT_EQ(got, expected);

    TStringStream three{AnsiString(bytes)};
    TInputBuffer back(&three);
    for (int i = 0; i < 3; ++i)
        back.GetChar(flag); // "<Va", then a run of "lue>0.1234 &amp; 50"
    std::u16string run;
    back.AppendPlainRun(run);
    EXPECT_EQ(run, u"lue>0.1234 &amp; 50");
    back.UnGetChars(static_cast<int>(run.size()));
    std::u16string again;
    for (std::size_t i = 0; i < run.size(); ++i)
        again += back.GetChar(flag);
    EXPECT_EQ(again, run);
    EXPECT_EQ(back.GetChar(flag), u'%');

    // Only UTF-8 input is read in runs.
    TStringStream ascii{AnsiString("plain text")};
    TInputBuffer eightBit(&ascii);
    std::u16string none;
    eightBit.AppendPlainRun(none);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(eightBit.GetChar(flag), u'p');
}

TEST(InputBuffer, InitRestartsOnAnotherStream) {
    TStringStream first{AnsiString("one")};
    TStringStream second{AnsiString(std::string("\xFF\xFEt\0w\0o\0", 8))};
    TInputBuffer buffer(&first);
    bool flag;
    buffer.GetChar(flag);
    second.SetPosition(4);
    buffer.Init(&second);
    EXPECT_TRUE(buffer.IsUTF16());
    EXPECT_EQ(ReadAll(buffer), u"two");
}

TEST(InputBuffer, EventsMayReplaceTheCharacter) {
    TStringStream stream{AnsiString("a%b")};
    TInputBuffer buffer(&stream);
    int fired = 0;
    buffer.OnPReference = [&](TInputBuffer* sender, char16_t& ch, bool& switchFlag) {
        EXPECT_EQ(sender, &buffer);
        ++fired;
        ch = u'#';
        switchFlag = true;
    };
    int ends = 0;
    buffer.OnEndOfBuffer = [&](TInputBuffer*, char16_t&, bool&) { ++ends; };
    bool flag;
    EXPECT_EQ(buffer.GetChar(flag), u'a');
    EXPECT_FALSE(flag);
    EXPECT_EQ(buffer.GetChar(flag), u'#');
    EXPECT_TRUE(flag);
    EXPECT_EQ(buffer.GetChar(flag), u'b');
    EXPECT_EQ(buffer.GetChar(flag), 0);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(ends, 1);
}

// Every byte value at every place of an eight-byte word: a run takes the
// bytes a plain run stands for (printable ASCII other than "<" and "%"), a
// text run those and tabs, line feeds and carriage returns, or a name run
// the ASCII characters of a name, and stops at the first other one.
TEST(InputBuffer, RunsStopAtTheFirstByteTheyDoNotTake) {
    auto plain = [](unsigned b) { return b >= 0x20 && b < 0x80 && b != '<' && b != '%'; };
    auto name = [](unsigned b) {
        return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
               b == '_' || b == ':' || b == '.' || b == '-';
    };
    auto text = [](unsigned b) {
        return (b >= 0x20 && b < 0x80 && b != '<' && b != '%') || b == '\t' || b == '\n' ||
               b == '\r';
    };
    struct Run {
        const char* kind;
        bool (*takes)(unsigned);
        std::function<void(TInputBuffer&, std::u16string&)> append;
    };
    const Run runs[] = {
        {"plain", +plain, [](TInputBuffer& b, std::u16string& s) { b.AppendPlainRun(s); }},
        {"name", +name, [](TInputBuffer& b, std::u16string& s) { b.AppendNameRun(s); }},
        {"text", +text, [](TInputBuffer& b, std::u16string& s) {
             const std::size_t before = s.size();
             const int lineFeeds = b.AppendTextRun(s);
             EXPECT_EQ(lineFeeds,
                       std::count(s.begin() + static_cast<long>(before), s.end(), u'\n'));
         }}};
    for (const Run& run : runs) {
        for (unsigned b = 1; b < 256; ++b) {
            for (int at = 0; at < 19; ++at) {
                // Line feeds among the letters, so that a text run reads past them.
                std::string bytes(static_cast<std::size_t>(at), 'a');
                if (at > 3 && run.takes('\n') && run.takes(b))
                    bytes[static_cast<std::size_t>(at) / 2] = '\n';
                bytes += static_cast<char>(b);
                bytes += std::string(20, 'z');
                TStringStream stream{AnsiString(bytes)};
                TInputBuffer buffer(&stream);
                buffer.SetEncoding(UTF_8);
                std::u16string got;
                run.append(buffer, got);
                const std::size_t expected =
                    run.takes(b) ? bytes.size() : static_cast<std::size_t>(at);
                ASSERT_EQ(got.size(), expected) << run.kind << " run, byte " << b << " at " << at;
                EXPECT_EQ(got, std::u16string(bytes.begin(),
                                              bytes.begin() + static_cast<long>(expected)));
                // The byte after the run is read next, as a single character.
                bool flag;
                if (expected < bytes.size()) {
                    EXPECT_NE(buffer.GetChar(flag), u'a') << run.kind << " run, byte " << b;
                }
            }
        }
    }
}

// Reading, reading in runs and un-reading in any order, over UTF-8 text of
// plain ASCII mixed with "%", "<", tabs and characters of two, three and
// four bytes: every character answered is the one the text holds at that
// place, and at most the 64 newest can be un-read.
TEST(InputBuffer, UnreadingAfterRunsAndSingleCharactersInAnyOrder) {
    const char* const pieces[] = {
        "plain words ",  "%",   "<", "\t", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80",
        "name.run-9_x:", "\r\n"};
    std::mt19937 random(34);
    std::string bytes = "\xEF\xBB\xBF";
    for (int i = 0; i < 4000; ++i)
        bytes += pieces[random() % std::size(pieces)];
    // The text as units, read one by one from a fresh buffer.
    std::u16string units;
    {
        TStringStream stream{AnsiString(bytes)};
        TInputBuffer whole(&stream);
        units = ReadAll(whole);
    }
    TStringStream stream{AnsiString(bytes)};
    TInputBuffer buffer(&stream);
    std::size_t at = 0;
    int unreadable = 0;
    bool flag;
    for (int step = 0; step < 20000 && at + 200 < units.size(); ++step) {
        switch (random() % 4) {
        case 0:
            ASSERT_EQ(buffer.GetChar(flag), units[at]) << "step " << step;
            ++at;
            unreadable = std::min(64, unreadable + 1);
            break;
        case 1:
        case 2: {
            std::u16string run;
            if (random() % 2)
                buffer.AppendPlainRun(run);
            else
                buffer.AppendNameRun(run);
            ASSERT_EQ(run, units.substr(at, run.size())) << "step " << step;
            at += run.size();
            unreadable = std::min(64, unreadable + static_cast<int>(run.size()));
            break;
        }
        default: {
            const int back = static_cast<int>(random() % 70);
            for (int i = 0; i < back; ++i) {
                if (unreadable == 0) {
                    ASSERT_EQ(buffer.UnGetChar(), 0) << "step " << step;
                    continue;
                }
                ASSERT_EQ(buffer.UnGetChar(), units[at - 1]) << "step " << step;
                --at;
                --unreadable;
            }
            break;
        }
        }
    }
    EXPECT_GT(at, 0u);
}
