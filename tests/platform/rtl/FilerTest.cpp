/*
 * Pins down the tagged binary format that TWriter produces and TReader consumes, by literal bytes
 * as well as by round trips. Written runs a callback against a fresh writer and hands back the
 * bytes of its stream; ReadErrorOf feeds given bytes to a reader and turns the EReadError it
 * raises into message text that can be compared. A value is one tag byte followed by its payload,
 * low byte first, while raw blocks go in bare. Reader and writer work at the position of the
 * stream they share, so the tests that move it must rewind before they read.
 */
#include "platform/rtl/Filer.h"

#include "tests/support/CommonTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using qvtest::LoadStream;
using qvtest::StreamBytes;

Bytes Written(const std::function<void(TWriter&)>& write) {
    TMemoryStream stream;
    {
        // The inner scope destroys the writer before the stream is looked at, so the result holds
        // whatever the writer may still do on its way out.
        TWriter writer(&stream, 4096);
        write(writer);
    }
    return StreamBytes(stream);
}

// The head comes by value, so the append works on a copy and the expected header in the caller's
// case table stays as it is.
Bytes Concat(Bytes head, const Bytes& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// The message of the EReadError the read raises, or "no error".
std::string ReadErrorOf(const Bytes& bytes, const std::function<void(TReader&)>& read) {
    TMemoryStream stream;
    LoadStream(stream, bytes);
    TReader reader(&stream, 4096);
    // Only EReadError is caught. An exception of another type leaves this helper and fails the
    // test instead of passing for a message.
    try {
        read(reader);
    } catch (const EReadError& e) {
        return e.Message.std_str();
    }
    return "no error";
}

TEST(Filer, IntegersTakeTheSmallestTag) {
    struct Case {
        int32_t value;
        Bytes bytes;
    };
    // The cases sit on both sides of each width limit. 127 still fits tag 0x02 with one byte,
    // while 128 needs tag 0x03 and the two bytes 80 00, since 0x80 alone would read back as -128.
    // In the same way 32768 moves on to tag 0x04 with four bytes.
    const std::vector<Case> cases = {
        {0, {0x02, 0x00}},
        {1, {0x02, 0x01}},
        {-1, {0x02, 0xFF}},
        {127, {0x02, 0x7F}},
        {-128, {0x02, 0x80}},
        {128, {0x03, 0x80, 0x00}},
        {-129, {0x03, 0x7F, 0xFF}},
        {32767, {0x03, 0xFF, 0x7F}},
        {-32768, {0x03, 0x00, 0x80}},
        {32768, {0x04, 0x00, 0x80, 0x00, 0x00}},
        {-32769, {0x04, 0xFF, 0x7F, 0xFF, 0xFF}},
        {INT32_MAX, {0x04, 0xFF, 0xFF, 0xFF, 0x7F}},
        {INT32_MIN, {0x04, 0x00, 0x00, 0x00, 0x80}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const Bytes bytes = Written([&](TWriter& w) { w.WriteInteger(c.value); });
        EXPECT_EQ(bytes, c.bytes);

        TMemoryStream stream;
        LoadStream(stream, bytes);
        TReader reader(&stream);
        EXPECT_EQ(reader.ReadInteger(), c.value);
        // Nothing left over shows that the reader consumed the whole payload; the right value
        // alone would not show that.
        EXPECT_EQ(reader.BytesLeft(), 0);
    }
}

TEST(Filer, StringsUseShortFormUpTo255Bytes) {
    struct Case {
        std::string text;
        Bytes head;
    };
    // A length up to 255 takes tag 0x06 and one length byte, a longer one tag 0x0C and four. 256
    // is 0x100, hence 00 01 00 00, and 70000 is 0x11170, hence 70 11 01 00. The text with the zero
    // byte is built with an explicit length of 3, because a plain literal would stop after "a".
    const std::vector<Case> cases = {
        {"", {0x06, 0x00}},
        {std::string("a\0\xB0", 3), {0x06, 0x03}},
        {std::string(255, 'x'), {0x06, 0xFF}},
        {std::string(256, 'y'), {0x0C, 0x00, 0x01, 0x00, 0x00}},
        {std::string(70000, 'z'), {0x0C, 0x70, 0x11, 0x01, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.size());
        const Bytes bytes = Written([&](TWriter& w) { w.WriteString(AnsiString(c.text)); });
        EXPECT_EQ(bytes, Concat(c.head, Bytes(c.text.begin(), c.text.end())));

        TMemoryStream stream;
        LoadStream(stream, bytes);
        TReader reader(&stream);
        EXPECT_EQ(reader.ReadString().std_str(), c.text);
        EXPECT_EQ(reader.BytesLeft(), 0);
    }
}

TEST(Filer, OtherTagsExactBytes) {
    EXPECT_EQ(Written([](TWriter& w) { w.WriteBoolean(true); }), Bytes{0x09});
    EXPECT_EQ(Written([](TWriter& w) { w.WriteBoolean(false); }), Bytes{0x08});
    // 1.5 = 1.1b x 2^0: mantissa C000000000000000, exponent 3FFF.
    EXPECT_EQ(Written([](TWriter& w) { w.WriteFloat(1.5); }),
              (Bytes{0x05, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0x3F}));
    // -2.0 is -1.0b x 2^1: the exponent 3FFF + 1 = 4000 becomes C000 with the sign bit and is
    // stored as 00 C0. The extended format keeps the leading one of the mantissa, which is the 80
    // before it.
    EXPECT_EQ(Written([](TWriter& w) { w.WriteFloat(-2.0); }),
              (Bytes{0x05, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x00, 0xC0}));
    // A double hides the leading one, so 1.5 is 3FF8000000000000, stored in reverse behind its own
    // tag.
    EXPECT_EQ(Written([](TWriter& w) { w.WriteDouble(1.5); }),
              (Bytes{0x15, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F}));
    // A list carries no count: 0x01 opens it and a zero byte closes it, so a reader finds the end
    // by looking at the next tag.
    EXPECT_EQ(Written([](TWriter& w) {
                  w.WriteListBegin();
                  w.WriteInteger(7);
                  w.WriteListEnd();
              }),
              (Bytes{0x01, 0x02, 0x07, 0x00}));
    // Raw blocks carry neither tag nor length.
    EXPECT_EQ(Written([](TWriter& w) {
                  // The block is copied as it lies in memory, so the expected bytes hold for a
                  // little-endian machine: -2 is FFFFFFFE, stored as FE FF FF FF.
                  const int32_t entries[2] = {1, -2};
                  w.WriteInteger(2);
                  w.Write(entries, sizeof entries);
              }),
              (Bytes{0x02, 0x02, 0x01, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF}));
}

TEST(Filer, MixedRoundTrip) {
    TMemoryStream stream;
    const uint8_t block[5] = {0xDE, 0xAD, 0x00, 0xBE, 0xEF};
    {
        TWriter writer(&stream);
        writer.WriteInteger(5);
        writer.WriteInteger(88);
        writer.Write(block, sizeof block);
        writer.WriteString("X label");
        writer.WriteBoolean(true);
        writer.WriteFloat(0.85);
        writer.WriteDouble(-1e300);
        writer.WriteFloat(std::numeric_limits<double>::infinity());
        writer.WriteListBegin();
        writer.WriteInteger(-1);
        writer.WriteString(AnsiString(std::string(300, 'p')));
        writer.WriteListEnd();
        writer.WriteInteger(INT32_MIN);
    }
    // Writing left the position at the end, and the reader starts wherever the stream stands.
    stream.SetPosition(0);
    TReader reader(&stream);
    EXPECT_EQ(reader.ReadInteger(), 5);
    EXPECT_EQ(reader.ReadInteger(), 88);
    uint8_t back[5] = {};
    // With no tag in front of a raw block, the reader has to know that exactly five bytes follow
    // the 88. A wrong count here would shift every later read.
    reader.Read(back, sizeof back);
    EXPECT_EQ(Bytes(back, back + 5), Bytes(block, block + 5));
    EXPECT_EQ(reader.ReadString(), "X label");
    EXPECT_TRUE(reader.ReadBoolean());
    // Exact comparison is right: the extended format has 64 mantissa bits against 53 in a double,
    // so 0.85 goes out and comes back without rounding.
    EXPECT_EQ(reader.ReadFloat(), 0.85);
    EXPECT_EQ(reader.ReadDouble(), -1e300);
    EXPECT_EQ(reader.ReadFloat(), std::numeric_limits<double>::infinity());
    reader.ReadListBegin();
    int items = 0;
    // EndOfList looks at the next tag without consuming it, which is why ReadListEnd must still
    // follow the loop. -1 arrives as vaInt8, and the 300 characters, being more than 255, as
    // vaLString.
    while (!reader.EndOfList()) {
        if (reader.NextValue() == vaInt8) {
            EXPECT_EQ(reader.ReadInteger(), -1);
        } else {
            EXPECT_EQ(reader.NextValue(), vaLString);
            EXPECT_EQ(reader.ReadString().Length(), 300);
        }
        ++items;
    }
    reader.ReadListEnd();
    EXPECT_EQ(items, 2);
    EXPECT_EQ(reader.ReadInteger(), INT32_MIN);
    EXPECT_EQ(reader.BytesLeft(), 0);
}

TEST(Filer, ReadFloatAcceptsEveryNumberTag) {
    struct Case {
        Bytes bytes;
        double value;
    };
    // Each value is exact in a double, so equality may be asked for. In the 0x13 case the fifth
    // payload byte is 1, which makes 2^32 = 4294967296; in the 0x0F case the bytes form the single
    // 40200000, which is 2.5.
    const std::vector<Case> cases = {
        {{0x02, 0xFD}, -3.0},
        {{0x03, 0x00, 0x01}, 256.0},
        {{0x04, 0x00, 0x00, 0x01, 0x00}, 65536.0},
        {{0x13, 0, 0, 0, 0, 0x01, 0, 0, 0}, 4294967296.0},
        {{0x0F, 0x00, 0x00, 0x20, 0x40}, 2.5},
        {{0x15, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F}, 1.5},
        {{0x05, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0x3F}, 1.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        TMemoryStream stream;
        LoadStream(stream, c.bytes);
        TReader reader(&stream);
        EXPECT_EQ(reader.ReadFloat(), c.value);
        EXPECT_EQ(reader.BytesLeft(), 0);
        // Moving the stream is enough to let the same reader start over; ReadDouble must then
        // accept the same tags as ReadFloat.
        stream.SetPosition(0);
        EXPECT_EQ(reader.ReadDouble(), c.value);
    }
}

TEST(Filer, WrongTagIsInvalidPropertyValue) {
    const Bytes intTag = {0x02, 0x01};
    const Bytes stringTag = {0x06, 0x00};
    const std::string invalid = "Invalid property value";
    EXPECT_EQ(ReadErrorOf(stringTag, [](TReader& r) { r.ReadInteger(); }), invalid);
    // ReadFloat takes tag 0x13, but ReadInteger refuses it even for the value zero: the tag
    // decides, not whether the number would fit.
    EXPECT_EQ(ReadErrorOf({0x13, 0, 0, 0, 0, 0, 0, 0, 0}, [](TReader& r) { r.ReadInteger(); }),
              invalid);
    EXPECT_EQ(ReadErrorOf(intTag, [](TReader& r) { r.ReadString(); }), invalid);
    EXPECT_EQ(ReadErrorOf({0x07, 0x00}, [](TReader& r) { r.ReadString(); }), invalid);
    EXPECT_EQ(ReadErrorOf(intTag, [](TReader& r) { r.ReadBoolean(); }), invalid);
    EXPECT_EQ(ReadErrorOf(stringTag, [](TReader& r) { r.ReadFloat(); }), invalid);
    EXPECT_EQ(ReadErrorOf({0x09}, [](TReader& r) { r.ReadDouble(); }), invalid);
    EXPECT_EQ(ReadErrorOf(intTag, [](TReader& r) { r.ReadListBegin(); }), invalid);
    EXPECT_EQ(ReadErrorOf({0x01}, [](TReader& r) { r.ReadListEnd(); }), invalid);
    EXPECT_EQ(ReadErrorOf({0xFF, 0x00}, [](TReader& r) { r.ReadInteger(); }), invalid);
}

TEST(Filer, EarlyEndIsStreamReadError) {
    const std::string readError = "Stream read error";
    // The input breaks off before the tag, inside a number, inside a length or inside the text;
    // {0x06, 0x05, 'a', 'b'} promises five characters and holds two. The two damaged lengths cover
    // both signs: FF FF FF FF is -1 as a signed count, FF FF FF 7F the largest positive one.
    const std::vector<std::pair<Bytes, std::function<void(TReader&)>>> cases = {
        {{}, [](TReader& r) { r.ReadInteger(); }},
        {{}, [](TReader& r) { r.ReadValue(); }},
        {{}, [](TReader& r) { r.NextValue(); }},
        {{}, [](TReader& r) { r.EndOfList(); }},
        {{0x02}, [](TReader& r) { r.ReadInteger(); }},
        {{0x03, 0x01}, [](TReader& r) { r.ReadInteger(); }},
        {{0x04, 0x01, 0x02, 0x03}, [](TReader& r) { r.ReadInteger(); }},
        {{0x06}, [](TReader& r) { r.ReadString(); }},
        {{0x06, 0x05, 'a', 'b'}, [](TReader& r) { r.ReadString(); }},
        {{0x0C, 0x00, 0x01}, [](TReader& r) { r.ReadString(); }},
        // A damaged length far beyond the stream: refused before allocating.
        {{0x0C, 0xFF, 0xFF, 0xFF, 0xFF, 'a'}, [](TReader& r) { r.ReadString(); }},
        {{0x0C, 0xFF, 0xFF, 0xFF, 0x7F}, [](TReader& r) { r.ReadString(); }},
        {{0x05, 0, 0, 0}, [](TReader& r) { r.ReadFloat(); }},
        {{0x15, 0, 0}, [](TReader& r) { r.ReadDouble(); }},
        {{0x0F, 0}, [](TReader& r) { r.ReadFloat(); }},
        {{1, 2, 3},
         [](TReader& r) {
             uint8_t b[4];
             r.Read(b, 4);
         }},
        {{1, 2, 3}, [](TReader& r) { r.SkipBytes(4); }},
        {{1, 2, 3}, [](TReader& r) { r.SkipBytes(-1); }},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ReadErrorOf(cases[i].first, cases[i].second), readError);
    }
}

TEST(Filer, BytesLeftFollowsTheLogicalPosition) {
    TMemoryStream stream;
    LoadStream(stream, {0x02, 0x05, 0x03, 0x00, 0x01, 0xAA, 0xBB});
    TReader reader(&stream);
    // The seven bytes are an integer of two, an integer of three and two raw ones, so the count
    // goes 7, 5, 2, 0. Peeking with NextValue does not lower it.
    EXPECT_EQ(reader.BytesLeft(), 7);
    EXPECT_EQ(reader.NextValue(), vaInt8);
    EXPECT_EQ(reader.BytesLeft(), 7);
    reader.ReadInteger();
    EXPECT_EQ(reader.BytesLeft(), 5);
    reader.ReadInteger();
    EXPECT_EQ(reader.BytesLeft(), 2);
    reader.SkipBytes(2);
    EXPECT_EQ(reader.BytesLeft(), 0);
    EXPECT_EQ(reader.GetPosition(), 7);

    // A refused skip leaves the position alone.
    reader.SetPosition(5);
    // Position 5 of 7 leaves two bytes, so a skip of three is one too far.
    EXPECT_THROW(reader.SkipBytes(3), EReadError);
    EXPECT_EQ(reader.GetPosition(), 5);

    // Beyond the end nothing is left, not a negative count.
    stream.Seek(100, soBeginning);
    EXPECT_EQ(reader.BytesLeft(), 0);
}

TEST(Filer, FilerPositionIsTheStreamPosition) {
    TMemoryStream stream;
    TWriter writer(&stream, 4096);
    TReader reader(&stream, 4096);
    // 1000 is beyond 127 and takes three bytes with its tag; "abc" takes a tag, a length and three
    // characters. That makes the 8 bytes expected below, and position 3 after the integer.
    writer.WriteInteger(1000);
    writer.WriteString("abc");
    // Nothing waits in the writer: the bytes are in the stream already.
    EXPECT_EQ(stream.GetSize(), 8);
    EXPECT_EQ(stream.GetPosition(), 8);
    writer.FlushBuffer();
    EXPECT_EQ(stream.GetSize(), 8);

    // Rereading what was just written, as linked views do.
    reader.SetPosition(0);
    EXPECT_EQ(reader.ReadInteger(), 1000);
    EXPECT_EQ(stream.GetPosition(), 3);
    EXPECT_EQ(reader.ReadString(), "abc");

    // A reader that goes away leaves the stream just after what it read.
    stream.SetPosition(0);
    {
        TReader shortLived(&stream);
        shortLived.ReadInteger();
    }
    EXPECT_EQ(stream.GetPosition(), 3);
}

TEST(Filer, NullStreamIsRefused) {
    EXPECT_THROW(TWriter(nullptr), EFilerError);
    EXPECT_THROW(TReader(nullptr), EFilerError);
}

TEST(Filer, NegativeRawCountsAreRefused) {
    TMemoryStream stream;
    TWriter writer(&stream);
    uint8_t b = 0;
    // A negative count raises the error of its own direction, and the size check shows that
    // nothing was written before the refusal.
    EXPECT_THROW(writer.Write(&b, -1), EWriteError);
    EXPECT_EQ(stream.GetSize(), 0);
    EXPECT_EQ(ReadErrorOf({1, 2}, [&](TReader& r) { r.Read(&b, -1); }), "Stream read error");
}

} // namespace
