/*
 * Pins down how _FILE_STREAM and the _QRB string and value helpers behave on real files in a
 * temporary folder. Most tests make a file, from given bytes or through a writing stream in
 * Written(), open a stream on it and compare the bytes delivered, the position and last_error().
 * The recorded error outlives later successes, so tests clear it before looking for a fresh
 * failure. Large patterned files probe the edges of the read buffer, and CountingStream shows
 * which operations pass through the virtual primitives. The last tests hold scattered reads
 * against plain reads of each part.
 */
#include "BasePack/XYZArray/File_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/rtl/Extended.h"
#include "tests/support/CommonTest.h"

using _QRB::_FILE_STREAM;
using Bytes = std::vector<uint8_t>;

namespace {

// gtest builds a new fixture object for each test, so every test has its own folder and fixed
// names such as "written.bin" cannot clash between tests.
class FileStreamTest : public ::testing::Test {
protected:
    std::string Path(const std::string& name) const { return dir_.File(name); }

    // A failed write is reported with EXPECT_TRUE because gtest's ASSERT macros can only be used
    // in functions returning void.
    std::string MakeFile(const std::string& name, const Bytes& bytes) const {
        const std::string path = Path(name);
        EXPECT_TRUE(qvtest::WriteFile(path, bytes));
        return path;
    }

    // Byte i holds i, so up to 256 bytes a value read back tells the offset it came from. Beyond
    // that the values wrap around.
    static Bytes Counting(std::size_t n) {
        Bytes bytes(n);
        for (std::size_t i = 0; i < n; ++i)
            bytes[i] = static_cast<uint8_t>(i);
        return bytes;
    }

    // Writes with `fill` into a fresh file and answers the file's bytes.
    template <typename F> Bytes Written(F fill, _FILE_STREAM::_ERRORS* error = nullptr) {
        // Callers reopen this file as Path("written.bin") to read back what they wrote, so the
        // name is part of the helper's contract.
        const std::string path = Path("written.bin");
        {
            // The inner block ends the stream's life before the file is read back; bytes still
            // buffered in an open stream would be missing from the result. The error has to be
            // copied out inside the block for the same reason.
            _FILE_STREAM stream;
            EXPECT_TRUE(stream.open(path.c_str(), _FILE_STREAM::WRITE));
            fill(stream);
            if (error)
                *error = stream.last_error();
        }
        return qvtest::ReadBytes(path);
    }

    const qvtest::TempFolder dir_;
};

TEST_F(FileStreamTest, NewStreamIsClosedAndClean) {
    _FILE_STREAM stream;
    EXPECT_EQ(stream.status(), _FILE_STREAM::CLOSED);
    EXPECT_EQ(stream.last_error(), _FILE_STREAM::NONE);
    // The conversion to bool tells that no error is recorded, not that a file is open: a stream
    // that was never opened counts as true.
    EXPECT_TRUE(stream);
    EXPECT_FALSE(!stream);
    EXPECT_FALSE(stream.is_readable());
    EXPECT_FALSE(stream.is_writable());
    EXPECT_EQ(stream.file_name(), nullptr);
    EXPECT_EQ(stream.file_mark(), 0);
    EXPECT_EQ(stream.version_hash(), 0u);
}

TEST_F(FileStreamTest, OpenModesSetAccessAndStatus) {
    struct Case {
        _FILE_STREAM::_STATUS mode;
        bool readable;
        bool writable;
    };
    const Case cases[] = {
        {_FILE_STREAM::WRITE, false, true},        {_FILE_STREAM::APPEND, false, true},
        {_FILE_STREAM::READ, true, false},         {_FILE_STREAM::WRITE_UPDATE, true, true},
        {_FILE_STREAM::APPEND_UPDATE, true, true}, {_FILE_STREAM::READ_UPDATE, true, true},
    };
    // All six cases share this file. Only its existence matters, since no bytes are compared.
    const std::string path = MakeFile("modes.bin", Counting(8));
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        _FILE_STREAM stream;
        // A stale error is planted so that the check for NONE below proves that open() clears it.
        stream.last_error(_FILE_STREAM::SHORT_READ);
        ASSERT_TRUE(stream.open(path.c_str(), c.mode));
        // The mode passed to open() is also what status() answers afterwards; CLOSED is the answer
        // when no file is open.
        EXPECT_EQ(stream.status(), c.mode);
        EXPECT_EQ(stream.is_readable(), c.readable);
        EXPECT_EQ(stream.is_writable(), c.writable);
        EXPECT_EQ(stream.last_error(), _FILE_STREAM::NONE);
        EXPECT_STREQ(stream.file_name(), path.c_str());
    }
}

TEST_F(FileStreamTest, BadModeClosesTheOpenFile) {
    const std::string path = MakeFile("a.bin", Counting(8));
    // None of these numbers is accepted as a mode. A new stream for each makes every refusal start
    // from an open file.
    for (int mode : {0, 7, 255}) {
        _FILE_STREAM stream;
        ASSERT_TRUE(stream.open(path.c_str(), _FILE_STREAM::READ));
        // The refused call still gives up the file that was open, so a caller cannot go on reading
        // the former file after a failed open().
        EXPECT_FALSE(stream.open(path.c_str(), static_cast<_FILE_STREAM::_STATUS>(mode)));
        EXPECT_EQ(stream.last_error(), _FILE_STREAM::BAD_ARGUMENT);
        EXPECT_EQ(stream.status(), _FILE_STREAM::CLOSED);
        EXPECT_EQ(stream.file_name(), nullptr);
        EXPECT_FALSE(stream.is_readable());
    }
}

TEST_F(FileStreamTest, MissingFileLeavesStreamClosed) {
    _FILE_STREAM stream;
    EXPECT_FALSE(stream.open(Path("missing.bin").c_str(), _FILE_STREAM::READ));
    EXPECT_EQ(stream.last_error(), _FILE_STREAM::OPEN_FAILED);
    EXPECT_EQ(stream.status(), _FILE_STREAM::CLOSED);
    EXPECT_FALSE(stream.is_readable());
    EXPECT_EQ(stream.file_name(), nullptr);

    char buffer[4];
    // The two calls fail for different reasons: read() reports missing read access, while asking
    // for the position reports that no file is open. The error is not cleared in between, which
    // shows that a later failure replaces an earlier one.
    EXPECT_FALSE(stream.read(buffer, 4));
    EXPECT_EQ(stream.last_error(), _FILE_STREAM::NOT_READABLE);
    // A failed query answers 0, which is also a valid position, so only last_error() tells the two
    // apart.
    EXPECT_EQ(stream.file_position(), 0);
    EXPECT_EQ(stream.last_error(), _FILE_STREAM::NOT_OPEN);
}

TEST_F(FileStreamTest, PositionOperationsNeedAnOpenFile) {
    _FILE_STREAM stream;
    // Lambdas without captures convert to plain function pointers, which lets one table hold calls
    // of different shapes. file_size() answers a number, so its entry turns "not 0" into the bool
    // the loop expects to be false.
    const std::pair<const char*, bool (*)(_FILE_STREAM&)> calls[] = {
        {"file_position(long)", [](_FILE_STREAM& s) { return s.file_position(0L); }},
        {"change_position", [](_FILE_STREAM& s) { return s.change_position(1); }},
        {"set_mark", [](_FILE_STREAM& s) { return s.set_mark(); }},
        {"goto_mark", [](_FILE_STREAM& s) { return s.goto_mark(); }},
        {"goto_start", [](_FILE_STREAM& s) { return s.goto_start(); }},
        {"goto_end", [](_FILE_STREAM& s) { return s.goto_end(); }},
        {"file_size", [](_FILE_STREAM& s) { return s.file_size() != 0; }},
    };
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        // Without clearing, the NOT_OPEN of the previous row would satisfy the check even if this
        // call recorded nothing.
        stream.clear_last_error();
        EXPECT_FALSE(call(stream));
        EXPECT_EQ(stream.last_error(), _FILE_STREAM::NOT_OPEN);
    }
}

TEST_F(FileStreamTest, AccessChecks) {
    const std::string path = MakeFile("access.bin", Counting(8));
    const uint8_t byte = 1;
    uint8_t buffer[4] = {};

    _FILE_STREAM reader;
    ASSERT_TRUE(reader.open(path.c_str(), _FILE_STREAM::READ));
    EXPECT_FALSE(reader.write(&byte, 1));
    EXPECT_EQ(reader.last_error(), _FILE_STREAM::NOT_WRITABLE);
    reader.clear_last_error();
    EXPECT_FALSE(reader.write_version());
    EXPECT_EQ(reader.last_error(), _FILE_STREAM::NOT_WRITABLE);
    reader.clear_last_error();
    // The operator hands back the stream for chaining rather than a result, so the refusal shows
    // only in last_error().
    reader << 5;
    EXPECT_EQ(reader.last_error(), _FILE_STREAM::NOT_WRITABLE);
    // Closing first makes sure that anything wrongly buffered would have reached the file before
    // its bytes are compared.
    reader.close();
    EXPECT_EQ(qvtest::ReadBytes(path), Counting(8));

    _FILE_STREAM appender;
    ASSERT_TRUE(appender.open(path.c_str(), _FILE_STREAM::APPEND));
    EXPECT_FALSE(appender.read(buffer, 1));
    EXPECT_EQ(appender.last_error(), _FILE_STREAM::NOT_READABLE);
    appender.clear_last_error();
    EXPECT_FALSE(appender.read_version());
    EXPECT_EQ(appender.last_error(), _FILE_STREAM::NOT_READABLE);
    appender.clear_last_error();
    // A failed peek answers 0, the same as the length of an empty string; the recorded error is
    // what tells them apart.
    EXPECT_EQ(appender.peek_string_length(), 0u);
    EXPECT_EQ(appender.last_error(), _FILE_STREAM::NOT_READABLE);

    _FILE_STREAM closed;
    // On a closed stream write() reports the missing access, NOT_WRITABLE, and not NOT_OPEN as the
    // position calls do.
    EXPECT_FALSE(closed.write(&byte, 1));
    EXPECT_EQ(closed.last_error(), _FILE_STREAM::NOT_WRITABLE);
}

TEST_F(FileStreamTest, NullBufferOrZeroCountIsABadArgument) {
    const std::string path = MakeFile("args.bin", Counting(8));
    _FILE_STREAM stream;
    // This mode allows both reading and writing, so the refusals below can only come from the
    // arguments and not from the access check.
    ASSERT_TRUE(stream.open(path.c_str(), _FILE_STREAM::READ_UPDATE));
    uint8_t buffer[4] = {};
    // Asking for zero bytes is a failure, not an empty success. Callers with possibly empty data
    // must test the count before they call.
    EXPECT_FALSE(stream.read(buffer, 0));
    EXPECT_EQ(stream.last_error(), _FILE_STREAM::BAD_ARGUMENT);
    stream.clear_last_error();
    EXPECT_FALSE(stream.read(nullptr, 4));
    EXPECT_EQ(stream.last_error(), _FILE_STREAM::BAD_ARGUMENT);
    stream.clear_last_error();
    EXPECT_FALSE(stream.write(nullptr, 4));
    EXPECT_EQ(stream.last_error(), _FILE_STREAM::BAD_ARGUMENT);
    // None of the refused calls moved the position.
    EXPECT_EQ(stream.file_position(), 0);
}

TEST_F(FileStreamTest, ReadingAtAndNearTheEnd) {
    const std::string path = MakeFile("end.bin", Counting(6));
    _FILE_STREAM stream;
    ASSERT_TRUE(stream.open(path.c_str(), _FILE_STREAM::READ));
    uint8_t buffer[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    ASSERT_TRUE(stream.read(buffer, 4));
    // Of the six bytes the first read took 0 to 3, so two are left for a request of four. They are
    // delivered as 4 and 5 although the call fails with SHORT_READ.
    EXPECT_FALSE(stream.read(buffer, 4));
    EXPECT_EQ(stream.last_error(), _FILE_STREAM::SHORT_READ);
    EXPECT_EQ(buffer[0], 4);
    EXPECT_EQ(buffer[1], 5);
    // With no byte left the error is NOTHING_READ, which lets a caller tell a clean end of the
    // file from a record cut short.
    EXPECT_FALSE(stream.read(buffer, 4));
    EXPECT_EQ(stream.last_error(), _FILE_STREAM::NOTHING_READ);

    // Failures are sticky: a good transfer does not clear them.
    ASSERT_TRUE(stream.goto_start());
    EXPECT_TRUE(stream.read(buffer, 2));
    EXPECT_FALSE(stream);
    EXPECT_TRUE(!stream);
    EXPECT_EQ(stream.last_error(), _FILE_STREAM::NOTHING_READ);
    stream.clear_last_error();
    EXPECT_TRUE(stream);
}

TEST_F(FileStreamTest, PositionsSizeAndMark) {
    const std::string path = MakeFile("hundred.bin", Counting(100));
    _FILE_STREAM stream;
    ASSERT_TRUE(stream.open(path.c_str(), _FILE_STREAM::READ));
    // The position is moved off the start first, so that file_size() must be seen to leave it at
    // 10.
    ASSERT_TRUE(stream.file_position(10L));
    EXPECT_EQ(stream.file_size(), 100);
    EXPECT_EQ(stream.file_position(), 10);

    ASSERT_TRUE(stream.set_mark());
    EXPECT_EQ(stream.file_mark(), 10);
    // The offset is relative: 10 + 30 gives 40, and the mark stays at 10.
    EXPECT_TRUE(stream.change_position(30));
    EXPECT_EQ(stream.file_position(), 40);
    EXPECT_TRUE(stream.goto_mark());
    EXPECT_EQ(stream.file_position(), 10);

    EXPECT_TRUE(stream.goto_end());
    EXPECT_EQ(stream.file_position(), 100);
    EXPECT_TRUE(stream.goto_start());
    EXPECT_EQ(stream.file_position(), 0);
    EXPECT_TRUE(stream);

    ASSERT_TRUE(stream.file_position(2L));
    // From 2 a step of -5 would lead to -3, before the start. The call is refused and the position
    // stays at 2.
    EXPECT_FALSE(stream.change_position(-5));
    EXPECT_EQ(stream.last_error(), _FILE_STREAM::BAD_ARGUMENT);
    EXPECT_EQ(stream.file_position(), 2);
    stream.clear_last_error();
    // Adding the largest long to position 2 would overflow, so the sum itself cannot be formed;
    // the step must be refused as a bad argument.
    EXPECT_FALSE(stream.change_position(std::numeric_limits<long>::max()));
    EXPECT_EQ(stream.last_error(), _FILE_STREAM::BAD_ARGUMENT);
    stream.clear_last_error();
    EXPECT_FALSE(stream.file_position(-1L));
    EXPECT_EQ(stream.last_error(), _FILE_STREAM::BAD_ARGUMENT);

    // A new open resets the mark and the error but keeps the version word.
    stream.set_version(1, 2, 3, 4);
    ASSERT_TRUE(stream.open(path.c_str(), _FILE_STREAM::READ));
    EXPECT_EQ(stream.file_mark(), 0);
    EXPECT_TRUE(stream);
    EXPECT_EQ(stream.version_hash(), 0x01020304u);
}

TEST_F(FileStreamTest, PeekLeavesThePosition) {
    const std::string path = MakeFile("peek.bin", Counting(100));
    _FILE_STREAM stream;
    ASSERT_TRUE(stream.open(path.c_str(), _FILE_STREAM::READ));
    ASSERT_TRUE(stream.file_position(52L));
    uint8_t buffer[4] = {};
    EXPECT_TRUE(stream.peek(buffer, 4));
    EXPECT_EQ(Bytes(buffer, buffer + 4), (Bytes{52, 53, 54, 55}));
    EXPECT_EQ(stream.file_position(), 52);
    // The four bytes at 52 are 0x34 to 0x37, and a length is stored low byte first, hence
    // 0x37363534.
    EXPECT_EQ(stream.peek_string_length(), 0x37363534u);
    EXPECT_EQ(stream.file_position(), 52);

    // Two bytes left: the length counts the missing bytes as 0.
    ASSERT_TRUE(stream.file_position(98L));
    // Bytes 98 and 99 are 0x62 and 0x63, giving 0x6362. A partial value is returned and SHORT_READ
    // recorded, so the value alone does not show the failure.
    EXPECT_EQ(stream.peek_string_length(), 0x6362u);
    EXPECT_EQ(stream.last_error(), _FILE_STREAM::SHORT_READ);
    EXPECT_EQ(stream.file_position(), 98);
}

// A stream only read from moves within the bytes it holds instead of reading
// them again; wherever a position lies, in the held bytes, at their ends,
// before them or after the end of the file was met, a read there gives the
// file's bytes from there and the position is exact.
TEST_F(FileStreamTest, SeeksAnywhereReadWhatTheFileHoldsThere) {
    constexpr std::size_t kSize = 700000; // beyond two of the stream's buffers
    Bytes bytes(kSize);
    // Bits 24 to 31 of the product are used instead of a plain counter, whose pattern repeats
    // after 256 bytes and would hide a read misplaced by a multiple of 256.
    for (std::size_t i = 0; i < kSize; ++i)
        bytes[i] = static_cast<uint8_t>((i * 2654435761u) >> 24); // no short period
    const std::string path = MakeFile("seeks.bin", bytes);
    // One seek and read: go to `to`, ask for `n` bytes. `whole` says whether the file holds that
    // many from there.
    struct Step {
        const char* name;
        long to;
        unsigned long n;
        bool whole;
    };
    // The order matters, since each step starts from the position and the held bytes the one
    // before left behind. For example, reading 4 bytes at 3 ends at 7, which is why the step "to
    // the same place" seeks to 7.
    const Step steps[] = {
        {"start", 0, 10, true},
        {"back into the held bytes", 3, 4, true},
        {"to the same place", 7, 1, true},
        {"ahead within the held bytes", 200000, 16, true},
        {"to the end of the held bytes", 262144, 8, true},
        {"across the end of the held bytes", 262140, 8, true},
        {"back before the held bytes", 100, 4, true},
        {"far ahead", 650000, 40000, true},
        {"to the last bytes, reading past the end", static_cast<long>(kSize) - 2, 4, false},
        {"back after the end was met", static_cast<long>(kSize) - 10, 4, true},
        {"to the end", static_cast<long>(kSize), 1, false},
        {"back to the start", 0, 3, true},
    };
    _FILE_STREAM stream;
    ASSERT_TRUE(stream.open(path.c_str(), _FILE_STREAM::READ));
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        ASSERT_TRUE(stream.file_position(step.to));
        EXPECT_EQ(stream.file_position(), step.to);
        stream.clear_last_error();
        Bytes got(step.n, 0xEE);
        EXPECT_EQ(stream.read(got.data(), step.n), step.whole);
        // The bytes the file really has from here: for the step to 699998 asking for 4 it is
        // min(4, 2) = 2, and at the very end 0. Only these are compared, and the position must
        // advance by just as many.
        const std::size_t there = std::min<std::size_t>(step.n, kSize - step.to);
        EXPECT_EQ(
            Bytes(got.begin(), got.begin() + static_cast<long>(there)),
            Bytes(bytes.begin() + step.to, bytes.begin() + step.to + static_cast<long>(there)));
        EXPECT_EQ(stream.file_position(), step.to + static_cast<long>(there));
    }
    // A mark set in the held bytes is found again after reading on.
    ASSERT_TRUE(stream.file_position(1000L));
    ASSERT_TRUE(stream.set_mark());
    uint8_t skipped[300];
    ASSERT_TRUE(stream.read(skipped, sizeof skipped));
    ASSERT_TRUE(stream.goto_mark());
    uint8_t again[4];
    ASSERT_TRUE(stream.read(again, 4));
    EXPECT_EQ(Bytes(again, again + 4), Bytes(bytes.begin() + 1000, bytes.begin() + 1004));
}

TEST_F(FileStreamTest, VersionWordAndItsBytes) {
    _FILE_STREAM stream;
    const uint32_t hash = stream.make_version_hash(1, 2, 3, 4);
    EXPECT_EQ(hash, 0x01020304u);
    unsigned char major = 0, minor = 0, bug = 0, build = 0;
    // The bytes come out from the highest to the lowest. Values above 0x7F check that none is
    // spoilt by a sign.
    stream.extract_version_hash(0xA1B2C3D4u, major, minor, bug, build);
    EXPECT_EQ((Bytes{major, minor, bug, build}), (Bytes{0xA1, 0xB2, 0xC3, 0xD4}));

    stream.version_hash(hash);
    EXPECT_EQ(stream.major_version(), 1);
    EXPECT_EQ(stream.build_version(), 4);
    // Each setter replaces its own byte and leaves the other three: 0x01020304 becomes 0x01203004
    // after minor 0x20 and bug 0x30.
    stream.minor_version(0x20);
    stream.bug_version(0x30);
    EXPECT_EQ(stream.version_hash(), 0x01203004u);
    stream.major_version(0xFF);
    stream.build_version(0xEE);
    EXPECT_EQ(stream.version_hash(), 0xFF2030EEu);

    const Bytes bytes = Written([](_FILE_STREAM& s) {
        s.set_version(1, 2, 3, 4);
        EXPECT_TRUE(s.write_version());
    });
    // In the file the word is stored low byte first, so build leads and major comes last.
    EXPECT_EQ(bytes, (Bytes{4, 3, 2, 1}));

    _FILE_STREAM reader;
    ASSERT_TRUE(reader.open(MakeFile("v.bin", {4, 3, 2, 1, 9, 8}).c_str(), _FILE_STREAM::READ));
    ASSERT_TRUE(reader.read_version());
    EXPECT_EQ(reader.major_version(), 1);
    EXPECT_EQ(reader.minor_version(), 2);
    EXPECT_EQ(reader.bug_version(), 3);
    EXPECT_EQ(reader.build_version(), 4);
    // Two bytes left: they replace build and bug, minor and major stay.
    EXPECT_FALSE(reader.read_version());
    EXPECT_EQ(reader.last_error(), _FILE_STREAM::SHORT_READ);
    // The bytes left are 9 and 8, so build becomes 9 and bug 8. A version read that falls short
    // thus changes the word, whereas a scalar read that falls short leaves its target alone.
    EXPECT_EQ(reader.version_hash(), 0x01020809u);
    EXPECT_FALSE(reader.read_version());
    EXPECT_EQ(reader.last_error(), _FILE_STREAM::NOTHING_READ);
    EXPECT_EQ(reader.version_hash(), 0x01020809u);
}

TEST_F(FileStreamTest, ScalarsAreLittleEndianAndRoundTrip) {
    // Each type has a fixed width in the file, whatever its size in memory: a long takes four
    // bytes, like an int. The types up to double add up to 37 bytes, followed by the long double
    // in its extended form.
    const Bytes bytes = Written([](_FILE_STREAM& s) {
        s << true << false << 'A' << static_cast<signed char>(-2)
          << static_cast<unsigned char>(0xFE) << static_cast<short>(-2)
          << static_cast<unsigned short>(0xABCD) << -2 << 0x89ABCDEFu << -1L << 0xFEDCBA98UL << 1.5f
          << -2.0 << 1.5L;
        EXPECT_TRUE(s);
    });
    Bytes expected = {1,    0,    'A',  0xFE, 0xFE, 0xFE, 0xFF, 0xCD, 0xAB, 0xFE, 0xFF, 0xFF, 0xFF,
                      0xEF, 0xCD, 0xAB, 0x89, 0xFF, 0xFF, 0xFF, 0xFF, 0x98, 0xBA, 0xDC, 0xFE, 0x00,
                      0x00, 0xC0, 0x3F, 0,    0,    0,    0,    0,    0,    0,    0xC0};
    // The expected bytes come from DoubleToExtended() itself, so the test shows that the operator
    // agrees with that function, not that the encoding is right.
    const TExtendedBytes extended = DoubleToExtended(1.5);
    expected.insert(expected.end(), extended.begin(), extended.end());
    ASSERT_EQ(bytes, expected);

    _FILE_STREAM s;
    ASSERT_TRUE(s.open(Path("written.bin").c_str(), _FILE_STREAM::READ));
    // The starting values differ from the stored ones, so a target that was never filled would be
    // noticed.
    bool t = false, f = true;
    char c = 0;
    signed char sc = 0;
    unsigned char uc = 0;
    short sh = 0;
    unsigned short us = 0;
    int i = 0;
    unsigned int ui = 0;
    long l = 0;
    unsigned long ul = 0;
    float fl = 0;
    double d = 0;
    long double ld = 0;
    // The file holds no type marks, so the values must be read with the same types and in the same
    // order as they were written.
    s >> t >> f >> c >> sc >> uc >> sh >> us >> i >> ui >> l >> ul >> fl >> d >> ld;
    EXPECT_TRUE(s);
    EXPECT_TRUE(t);
    EXPECT_FALSE(f);
    EXPECT_EQ(c, 'A');
    EXPECT_EQ(sc, -2);
    EXPECT_EQ(uc, 0xFE);
    EXPECT_EQ(sh, -2);
    EXPECT_EQ(us, 0xABCD);
    EXPECT_EQ(i, -2);
    EXPECT_EQ(ui, 0x89ABCDEFu);
    EXPECT_EQ(l, -1L);
    EXPECT_EQ(ul, 0xFEDCBA98UL);
    EXPECT_EQ(fl, 1.5f);
    EXPECT_EQ(d, -2.0);
    EXPECT_EQ(ld, 1.5L);
    EXPECT_EQ(s.file_position(), static_cast<long>(expected.size()));
}

TEST_F(FileStreamTest, LongOutsideItsFileFieldIsRefused) {
    _FILE_STREAM::_ERRORS error = _FILE_STREAM::NONE;
    const Bytes bytes = Written(
        [](_FILE_STREAM& s) {
            // 0x100000000 needs 33 bits; cut to the four byte field it would turn into 0
            // unnoticed. The values out of range write nothing at all, so the file holds only
            // INT32_MIN, low byte first.
            EXPECT_FALSE(_QRB::write_value(s, 0x100000000L));
            EXPECT_FALSE(_QRB::write_value(s, static_cast<long>(INT32_MIN) - 1));
            EXPECT_FALSE(_QRB::write_value(s, 0x100000000UL));
            EXPECT_TRUE(_QRB::write_value(s, static_cast<long>(INT32_MIN)));
        },
        &error);
    // The last write succeeded, yet the error of the refused ones is still there.
    EXPECT_EQ(error, _FILE_STREAM::BAD_ARGUMENT);
    EXPECT_EQ(bytes, (Bytes{0, 0, 0, 0x80}));
}

TEST_F(FileStreamTest, ScalarReadFailuresLeaveTheTarget) {
    _FILE_STREAM s;
    ASSERT_TRUE(s.open(MakeFile("short.bin", {0x11, 0x22}).c_str(), _FILE_STREAM::READ));
    int value = 77;
    // An int needs four bytes and the file has two. Unlike read() into a buffer, the helper hands
    // over no partial value, so 77 stays.
    EXPECT_FALSE(_QRB::read_value(s, value));
    EXPECT_EQ(s.last_error(), _FILE_STREAM::SHORT_READ);
    EXPECT_EQ(value, 77);
    double d = 3.0;
    // The short read before consumed both bytes, which is why this one finds nothing rather than
    // too little.
    s >> d;
    EXPECT_EQ(s.last_error(), _FILE_STREAM::NOTHING_READ);
    EXPECT_EQ(d, 3.0);
}

TEST_F(FileStreamTest, StringBytesAndRoundTrips) {
    // Bytes above 0x7F must come back unchanged, without any conversion of the text encoding.
    const AnsiString high("\xB0\xB1\xFF caf\xE9");
    // The length 5 is given explicitly, so the NUL and the "cd" behind it are part of the string
    // and are written.
    const std::string with_nul("ab\0cd", 5);
    const Bytes bytes = Written([&](_FILE_STREAM& s) {
        s << AnsiString("abc");
        s << with_nul << high << "plain" << std::string("std") << 7;
        EXPECT_TRUE(s);
    });
    const Bytes head(bytes.begin(), bytes.begin() + 7);
    EXPECT_EQ(head, (Bytes{3, 0, 0, 0, 'a', 'b', 'c'}));
    // Each string costs four bytes for its length plus its own bytes, without a closing NUL: "abc"
    // 7, the one with the NUL 9, "plain" 9, "std" 7. The int adds the last four.
    EXPECT_EQ(bytes.size(), 7u + 9u + 4u + high.size() + 9u + 7u + 4u);

    _FILE_STREAM s;
    ASSERT_TRUE(s.open(Path("written.bin").c_str(), _FILE_STREAM::READ));
    AnsiString abc, nul, upper, plain;
    std::string standard;
    int after = 0;
    // All string kinds share one layout, so text written from a std::string or a literal can be
    // read into an AnsiString.
    s >> abc >> nul >> upper >> plain >> standard >> after;
    EXPECT_TRUE(s);
    EXPECT_EQ(abc, "abc");
    // The text ends at its first NUL; the rest of the string is passed over.
    EXPECT_EQ(nul, "ab");
    EXPECT_EQ(upper, high);
    EXPECT_EQ(plain, "plain");
    EXPECT_EQ(standard, "std");
    EXPECT_EQ(after, 7);
}

TEST_F(FileStreamTest, EmptyStringsKeepTheFormerText) {
    _FILE_STREAM::_ERRORS error = _FILE_STREAM::NONE;
    const Bytes bytes = Written(
        [](_FILE_STREAM& s) {
            EXPECT_TRUE(_QRB::write_string(s, AnsiString()));
            s << std::string() << static_cast<const char*>(nullptr);
        },
        &error);
    EXPECT_EQ(error, _FILE_STREAM::BAD_ARGUMENT);
    // Each of the three empty writes, the null pointer included, stored a length of zero in four
    // bytes. BAD_ARGUMENT is recorded by the end, yet the layout stays readable.
    EXPECT_EQ(bytes, Bytes(12, 0));

    _FILE_STREAM s;
    ASSERT_TRUE(s.open(Path("written.bin").c_str(), _FILE_STREAM::READ));
    // Targets start with text because reading an empty string leaves them as they are. A caller
    // that needs an empty result must clear the target first or look at the stored length.
    AnsiString ansi("%g");
    std::string standard("keep");
    uint32_t stored = 99;
    // ~0UL is the largest possible bound, so it limits nothing. The length handed back, 0 instead
    // of the 99 set before, is the only sign that an empty string was read.
    EXPECT_TRUE(_QRB::read_string(s, ansi, ~0UL, &stored));
    EXPECT_EQ(stored, 0u);
    s >> standard;
    EXPECT_EQ(ansi, "%g");
    EXPECT_EQ(standard, "keep");
    EXPECT_EQ(s.last_error(), _FILE_STREAM::NONE);
    // The char buffer form stores a lone NUL and records the empty read.
    char buffer[4] = {'x', 'y', 'z', 0};
    s >> buffer;
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(s.last_error(), _FILE_STREAM::BAD_ARGUMENT);
}

TEST_F(FileStreamTest, CharBufferFormsStoreWhatFits) {
    Written([](_FILE_STREAM& s) {
        s << "hello"
          << "world"
          << "skip" << 42;
    });
    _FILE_STREAM s;
    ASSERT_TRUE(s.open(Path("written.bin").c_str(), _FILE_STREAM::READ));

    // Five characters and the closing NUL fill the buffer exactly, which counts as a full success.
    char exact[6];
    s >> exact;
    EXPECT_STREQ(exact, "hello");
    EXPECT_TRUE(s);

    // Too small: cut to size - 1 bytes, the rest skipped, the failure recorded.
    char small[4];
    // Four bytes hold "wor" and the NUL. The "ld" that does not fit is still consumed, so the next
    // read starts at the following string.
    EXPECT_FALSE(_QRB::read_string(s, small, sizeof small));
    EXPECT_STREQ(small, "wor");
    EXPECT_EQ(s.last_error(), _FILE_STREAM::SHORT_READ);

    // A null buffer skips the string.
    s.clear_last_error();
    s >> _QRB::char_buffer(nullptr, 0);
    int after = 0;
    // Reaching 42 proves that the length and the text of "skip" were passed over exactly.
    s >> after;
    EXPECT_TRUE(s);
    EXPECT_EQ(after, 42);
}

TEST_F(FileStreamTest, StringLengthBeyondTheFileFails) {
    // A length near 2^32 with three bytes behind it.
    const std::string path = MakeFile("huge.bin", {0xF0, 0xFF, 0xFF, 0xFF, 'a', 'b', 'c'});
    {
        _FILE_STREAM s;
        ASSERT_TRUE(s.open(path.c_str(), _FILE_STREAM::READ));
        AnsiString target("old");
        // The string keeps its old text when the read fails.
        EXPECT_FALSE(_QRB::read_string(s, target));
        EXPECT_EQ(s.last_error(), _FILE_STREAM::SHORT_READ);
        EXPECT_EQ(target, "old");
    }
    {
        _FILE_STREAM s;
        ASSERT_TRUE(s.open(path.c_str(), _FILE_STREAM::READ));
        char buffer[8] = "old";
        // The char buffer form differs from the string form here: on failure it leaves an empty
        // text, not the old one.
        s >> buffer;
        EXPECT_EQ(s.last_error(), _FILE_STREAM::SHORT_READ);
        EXPECT_STREQ(buffer, "");
    }
    {
        _FILE_STREAM s;
        ASSERT_TRUE(s.open(path.c_str(), _FILE_STREAM::READ));
        // Skipping also has to find the bytes: even with nowhere to put them, a length beyond the
        // end is a SHORT_READ.
        s >> _QRB::char_buffer(nullptr, 0);
        EXPECT_EQ(s.last_error(), _FILE_STREAM::SHORT_READ);
    }
    {
        // A length with nothing behind it.
        _FILE_STREAM s;
        // The length is complete but no byte of text follows, so the failure is NOTHING_READ and
        // not SHORT_READ.
        ASSERT_TRUE(s.open(MakeFile("bare.bin", {5, 0, 0, 0}).c_str(), _FILE_STREAM::READ));
        std::string target = "old";
        s >> target;
        EXPECT_EQ(s.last_error(), _FILE_STREAM::NOTHING_READ);
        EXPECT_EQ(target, "old");
    }
}

TEST_F(FileStreamTest, ReaderCanBoundAndTrackStringsWithoutSeeking) {
    Written([](_FILE_STREAM& s) {
        s << "label"
          << "a much longer text" << 1;
    });
    _FILE_STREAM s;
    ASSERT_TRUE(s.open(Path("written.bin").c_str(), _FILE_STREAM::READ));
    // The size is asked once. From here on the reader keeps its own count of the position, so it
    // can bound every string without further seeks.
    const long size = s.file_size();
    EXPECT_EQ(size, 4 + 5 + 4 + 18 + 4);
    long position = s.file_position();

    AnsiString text;
    uint32_t length = 0;
    // The bound is what can follow the length field: 35 - 0 - 4 = 31 bytes, enough for the 5 of
    // "label".
    ASSERT_TRUE(
        _QRB::read_string(s, text, static_cast<unsigned long>(size - position - 4), &length));
    EXPECT_EQ(text, "label");
    // The count moves by the four bytes of the length and the length handed back, and must agree
    // with the stream's own position.
    position += 4 + static_cast<long>(length);
    EXPECT_EQ(s.file_position(), position);

    // A caller's bound below the stored length refuses it without reading it.
    EXPECT_FALSE(_QRB::read_string(s, text, 10, &length));
    EXPECT_EQ(length, 18u);
    EXPECT_EQ(s.last_error(), _FILE_STREAM::SHORT_READ);
    EXPECT_EQ(text, "label");
    EXPECT_EQ(s.file_position(), position + 4);
}

TEST_F(FileStreamTest, UpdateStreamSwitchesBetweenReadingAndWriting) {
    const std::string path = MakeFile("update.bin", Counting(8));
    {
        _FILE_STREAM s;
        ASSERT_TRUE(s.open(path.c_str(), _FILE_STREAM::READ_UPDATE));
        uint8_t buffer[2] = {};
        ASSERT_TRUE(s.read(buffer, 2));
        const uint8_t patch[2] = {0xAA, 0xBB};
        // The C library requires a positioning call between reading and writing on an update
        // stream. None is made here, so the stream must see to it itself: the read took bytes 0
        // and 1, the write lands on 2 and 3, and the next read gives 4 and 5.
        ASSERT_TRUE(s.write(patch, 2));
        ASSERT_TRUE(s.read(buffer, 2));
        EXPECT_EQ(Bytes(buffer, buffer + 2), (Bytes{4, 5}));
        EXPECT_EQ(s.file_position(), 6);
    }
    EXPECT_EQ(qvtest::ReadBytes(path), (Bytes{0, 1, 0xAA, 0xBB, 4, 5, 6, 7}));
}

TEST_F(FileStreamTest, PathBytesReachTheFileSystemUnchanged) {
    // 0xB0 and 0xE9 in this order are not valid UTF-8, so a conversion of the path on its way to
    // the system would change the name or fail.
    const AnsiString name = AnsiString(Path("").c_str()) + "\xB0\xE9-data.bin";
    {
        _FILE_STREAM s;
        ASSERT_TRUE(s.open(name, _FILE_STREAM::WRITE));
        EXPECT_EQ(AnsiString(s.file_name()), name);
        s << 1;
    }
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(name.std_str())));

    _FILE_STREAM s;
    ASSERT_TRUE(s.open(name, _FILE_STREAM::READ));
    // Cut at its NUL, this path would name the file that exists and the open would succeed by
    // mistake. It is refused instead, and as with a bad mode the file open before is closed.
    EXPECT_FALSE(s.open(AnsiString(std::string(name.std_str() + std::string("\0x", 2))),
                        _FILE_STREAM::READ));
    EXPECT_EQ(s.last_error(), _FILE_STREAM::BAD_ARGUMENT);
    EXPECT_EQ(s.status(), _FILE_STREAM::CLOSED);
}

TEST_F(FileStreamTest, CloseKeepsMarkVersionAndError) {
    const std::string path = MakeFile("close.bin", Counting(20));
    _FILE_STREAM s;
    ASSERT_TRUE(s.open(path.c_str(), _FILE_STREAM::READ));
    s.file_position(12L);
    s.set_mark();
    s.set_version(5, 6, 7, 8);
    // The error is planted to show that close() keeps it, so a caller can still ask after closing
    // whether anything went wrong. By contrast open() resets both the mark and the error.
    s.last_error(_FILE_STREAM::NOTHING_READ);
    s.close();
    // Closing a second time changes nothing.
    s.close();
    EXPECT_EQ(s.status(), _FILE_STREAM::CLOSED);
    EXPECT_FALSE(s.is_readable());
    EXPECT_EQ(s.file_name(), nullptr);
    EXPECT_EQ(s.file_mark(), 12);
    EXPECT_EQ(s.version_hash(), 0x05060708u);
    EXPECT_EQ(s.last_error(), _FILE_STREAM::NOTHING_READ);
}

// Operators and composite operations reach the file only through the
// virtual primitives, so a derived stream sees every transfer.
class CountingStream : public _FILE_STREAM {
public:
    bool read(void* data, unsigned long n) override {
        ++reads;
        return _FILE_STREAM::read(data, n);
    }
    // Overriding this overload hides the base's file_position() without arguments; the using
    // declaration below brings it back.
    bool file_position(long pos) override {
        ++seeks;
        return _FILE_STREAM::file_position(pos);
    }
    using _FILE_STREAM::file_position;
    int reads = 0;
    int seeks = 0;
};

TEST_F(FileStreamTest, TransfersGoThroughTheVirtualPrimitives) {
    Written([](_FILE_STREAM& s) { s << 3 << "abc" << 2.5; });
    CountingStream s;
    ASSERT_TRUE(s.open(Path("written.bin").c_str(), _FILE_STREAM::READ));
    int i = 0;
    AnsiString text;
    double d = 0;
    s >> i >> text >> d;
    // One read each for the int and the double, two for the string: its length, then its text. No
    // seek is needed, so a string is read without looking ahead and going back.
    EXPECT_EQ(s.reads, 4);
    EXPECT_EQ(s.seeks, 0);
    s.goto_start();
    s.peek_string_length();
    // The two calls together add one read and one seek.
    EXPECT_EQ(s.reads, 5);
    EXPECT_EQ(s.seeks, 1);
}

// Read on from the opening, across the stream's buffer, the position is the
// count of bytes taken, and the bytes held are found again where they were.
TEST_F(FileStreamTest, PositionsCountWhileReadingOnFromTheStart) {
    constexpr std::size_t kSize = 600000; // beyond two of the stream's buffers
    Bytes bytes(kSize);
    for (std::size_t i = 0; i < kSize; ++i)
        bytes[i] = static_cast<uint8_t>((i * 2654435761u) >> 24);
    const std::string path = MakeFile("reading_on.bin", bytes);
    struct Step {
        const char* name;
        unsigned long n;
    };
    // The sizes are chosen around the buffer's end at 262144: the first four steps stop at 262143,
    // two bytes then cross to 262145, and 300000 more exceed a whole buffer. The rest brings the
    // sum to exactly 600000.
    const Step steps[] = {
        {"a header", 52},
        {"a word", 4},
        {"one record's block", 5776},
        {"to one byte before the buffer's end", 262144 - 52 - 4 - 5776 - 1},
        {"across the buffer's end", 2},
        {"more than a buffer", 300000},
        {"the rest but one", kSize - 262145 - 300000 - 1},
        {"the last byte", 1},
    };
    _FILE_STREAM stream;
    ASSERT_TRUE(stream.open(path.c_str(), _FILE_STREAM::READ));
    // The test's own count of bytes taken, against which the stream's position is checked after
    // each step.
    long at = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        Bytes got(step.n);
        ASSERT_TRUE(stream.read(got.data(), step.n));
        EXPECT_EQ(got, Bytes(bytes.begin() + at, bytes.begin() + at + static_cast<long>(step.n)));
        at += static_cast<long>(step.n);
        EXPECT_EQ(stream.file_position(), at);
    }
    EXPECT_EQ(at, static_cast<long>(kSize));
    // Back among the bytes held.
    ASSERT_TRUE(stream.file_position(at - 100));
    uint8_t again[4];
    ASSERT_TRUE(stream.read(again, 4));
    EXPECT_EQ(Bytes(again, again + 4), Bytes(bytes.end() - 100, bytes.end() - 96));
    EXPECT_EQ(stream.file_position(), at - 96);
}

// A file that cannot seek opens for reading as any other and reads in order.
TEST_F(FileStreamTest, PipeOpensForReadingAndReadsInOrder) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const Bytes bytes = Counting(100);
    // A hundred bytes fit into the pipe's own buffer, so the write returns although nobody is
    // reading yet.
    ASSERT_EQ(write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    // As long as a writing end is open, a reader waits for more instead of meeting the end, and
    // the short read below would hang.
    close(fds[1]);
    _FILE_STREAM stream;
    // open() takes a path, and Linux offers one for an open descriptor under /proc/self/fd.
    const std::string name = "/proc/self/fd/" + std::to_string(fds[0]);
    ASSERT_TRUE(stream.open(name.c_str(), _FILE_STREAM::READ));
    EXPECT_EQ(stream.last_error(), _FILE_STREAM::NONE);
    Bytes got(60);
    EXPECT_TRUE(stream.read(got.data(), 60));
    EXPECT_EQ(got, Bytes(bytes.begin(), bytes.begin() + 60));
    Bytes rest(50, 0xEE);
    // Fifty bytes are asked for and forty are left: those are delivered, and the call fails with
    // SHORT_READ.
    EXPECT_FALSE(stream.read(rest.data(), 50));
    EXPECT_EQ(stream.last_error(), _FILE_STREAM::SHORT_READ);
    EXPECT_EQ(Bytes(rest.begin(), rest.begin() + 40), Bytes(bytes.begin() + 60, bytes.end()));
    stream.close();
    close(fds[0]);
}

// The bytes the C library read ahead are shown in place and taken as read()
// takes them; a derived stream, which may change what read() delivers, shows
// none.
TEST_F(FileStreamTest, ReadAheadShowsAndTakesTheBufferedBytes) {
    Written([](_FILE_STREAM& s) { s << 1 << 2 << 3; });
    _FILE_STREAM s;
    ASSERT_TRUE(s.open(Path("written.bin").c_str(), _FILE_STREAM::READ));
    // Starts at a wrong value to show that read_ahead() sets the count to 0 even when it answers
    // null.
    std::size_t available = 99;
    EXPECT_EQ(s.read_ahead(available), nullptr); // nothing read yet
    EXPECT_EQ(available, 0u);
    int first = 0;
    // Reading the first int makes the C library fetch the whole file of 12 bytes. Four are taken,
    // so eight can be shown.
    s >> first;
    const unsigned char* ahead = s.read_ahead(available);
    ASSERT_NE(ahead, nullptr);
    ASSERT_EQ(available, 8u);
    // The second int is stored low byte first, so its first byte is the 2.
    EXPECT_EQ(ahead[0], 2);
    s.skip_read_ahead(4);
    EXPECT_EQ(s.file_position(), 8);
    // Four bytes are left, so a skip of five is ignored as a whole and not shortened to four.
    s.skip_read_ahead(5); // more than there is: nothing taken
    EXPECT_EQ(s.file_position(), 8);
    int third = 0;
    s >> third;
    EXPECT_EQ(third, 3);
    EXPECT_EQ(s.read_ahead(available), nullptr);

    CountingStream counting;
    // The derived stream has read an int as well, so bytes are buffered; null shows that they are
    // withheld because of its type.
    ASSERT_TRUE(counting.open(Path("written.bin").c_str(), _FILE_STREAM::READ));
    counting >> first;
    EXPECT_EQ(counting.read_ahead(available), nullptr);
    EXPECT_EQ(available, 0u);
}

// A scattered read delivers what read() of each part in turn delivers: the
// same bytes, the same failure, the same position to read on from; over a
// file of this class, what lies past the C library's buffer comes straight
// from the system, which leaves the buffer empty.
TEST_F(FileStreamTest, ScatteredReadDeliversWhatReadsOfEachPartWould) {
    constexpr std::size_t kSize = 600000;
    Bytes bytes(kSize);
    for (std::size_t i = 0; i < kSize; ++i)
        bytes[i] = static_cast<uint8_t>((i * 2654435761u) >> 24);
    const std::string path = MakeFile("scattered.bin", bytes);
    std::vector<std::size_t> many(3000, 7); // more parts than one system call takes
    // An empty part among the others must be passed over. The remaining 2999 parts of 7 bytes run
    // from 262100 to 283093, across the buffer's end.
    many[5] = 0;
    struct Case {
        const char* name;
        std::size_t before; // read() first
        std::vector<std::size_t> sizes;
        bool ok;
        _FILE_STREAM::_ERRORS error;
    };
    // Where the file ends decides the error. A first part of kSize - 262000 stops exactly at the
    // end, so the next finds nothing; after 300000 bytes from 262000, 38000 are left for a part
    // that wants more, which is a short read.
    const Case cases[] = {
        {"within the bytes held", 10, {6, 2888, 0, 5776}, true, _FILE_STREAM::NONE},
        {"across the buffer's end", 52, {6, 5776, 262144, 3, 90000}, true, _FILE_STREAM::NONE},
        {"nothing held yet", 0, {300000, 1}, true, _FILE_STREAM::NONE},
        {"many small parts", 262100, many, true, _FILE_STREAM::NONE},
        {"the file ends between parts",
         262000,
         {kSize - 262000, 5},
         false,
         _FILE_STREAM::NOTHING_READ},
        {"the file ends inside a part", 262000, {300000, kSize}, false, _FILE_STREAM::SHORT_READ},
        {"after the end was met", kSize + 1, {4}, false, _FILE_STREAM::NOTHING_READ},
    };
    // Runs one case on the given stream and hands back the parts, 24 bytes read afterwards and the
    // final position. Running it on two kinds of stream makes their results directly comparable.
    auto run = [&](_FILE_STREAM& stream, const Case& c, std::vector<Bytes>& parts, Bytes& next) {
        std::vector<_FILE_STREAM::read_part> places;
        parts.clear();
        // The filler 0xEE marks bytes a failed read did not reach, so both streams must also agree
        // on how far they got.
        for (std::size_t size : c.sizes)
            parts.emplace_back(size, 0xEE);
        for (Bytes& part : parts)
            places.push_back({part.data(), part.size()});
        // A read of zero bytes would record BAD_ARGUMENT, so it is left out when nothing is to be
        // read first.
        if (c.before > 0) {
            Bytes skipped(c.before);
            stream.read(skipped.data(), static_cast<unsigned long>(c.before));
        }
        const bool ok = stream.read_scattered(places.data(), places.size());
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(stream.last_error(), c.error);
        next.assign(24, 0xEE);
        // After a failure the position is not compared. The constant is a long because all returns
        // of the lambda must have the same type.
        if (!ok)
            return -1L;
        // Back among the bytes just read, then on behind them.
        const long end = stream.file_position();
        // Eight bytes from just behind the start of the parts, then sixteen from behind their end:
        // the stream must find both whether or not they are still held in the buffer.
        EXPECT_TRUE(stream.file_position(static_cast<long>(c.before) + 1));
        stream.read(next.data(), 8);
        EXPECT_TRUE(stream.file_position(end));
        stream.read(next.data() + 8, 16);
        return stream.file_position();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Bytes> byParts;
        Bytes nextByParts;
        // A derived stream takes the parts through its own read(), one after the other, and so
        // supplies the reference result.
        CountingStream oneByOne;
        ASSERT_TRUE(oneByOne.open(path.c_str(), _FILE_STREAM::READ));
        const long positionByParts = run(oneByOne, c, byParts, nextByParts);
        // The reference is first checked against the file's bytes; otherwise two equally wrong
        // results would pass.
        if (c.ok) {
            std::size_t at = c.before;
            for (const Bytes& part : byParts) {
                ASSERT_EQ(part, Bytes(bytes.begin() + static_cast<long>(at),
                                      bytes.begin() + static_cast<long>(at + part.size())));
                at += part.size();
            }
            EXPECT_EQ(positionByParts, static_cast<long>(at + 16));
            EXPECT_EQ(Bytes(nextByParts.begin(), nextByParts.begin() + 8),
                      Bytes(bytes.begin() + static_cast<long>(c.before) + 1,
                            bytes.begin() + static_cast<long>(c.before) + 9));
        }

        std::vector<Bytes> scattered;
        Bytes next;
        _FILE_STREAM stream;
        ASSERT_TRUE(stream.open(path.c_str(), _FILE_STREAM::READ));
        EXPECT_EQ(run(stream, c, scattered, next), positionByParts);
        EXPECT_TRUE(scattered == byParts);
        EXPECT_EQ(next, nextByParts);
    }

    // Past the buffer the bytes went straight into their places.
    _FILE_STREAM stream;
    ASSERT_TRUE(stream.open(path.c_str(), _FILE_STREAM::READ));
    Bytes head(52);
    // Reading the head fills the buffer, so the part of 300000 bytes starts among the held bytes
    // and ends well past them.
    ASSERT_TRUE(stream.read(head.data(), 52));
    Bytes part(300000);
    const _FILE_STREAM::read_part place{part.data(), part.size()};
    ASSERT_TRUE(stream.read_scattered(&place, 1));
    std::size_t available = 0;
    EXPECT_EQ(stream.read_ahead(available), nullptr);
    EXPECT_TRUE(stream.reads_scattered_directly());
    CountingStream derived;
    ASSERT_TRUE(derived.open(path.c_str(), _FILE_STREAM::READ));
    // Reading straight from the system would bypass an overridden read(), so a derived stream must
    // not do it.
    EXPECT_FALSE(derived.reads_scattered_directly());
}

// A file in memory has no descriptor to read from: its parts come through
// read() alike.
TEST_F(FileStreamTest, ScatteredReadOfAFileInMemory) {
    Bytes bytes = Counting(200);
    _FILE_STREAM stream;
    // The C library works on this very memory, so `bytes` is declared before the stream and
    // outlives it.
    ASSERT_TRUE(stream.attach(fmemopen(bytes.data(), bytes.size(), "rb"), _FILE_STREAM::READ));
    EXPECT_FALSE(stream.reads_scattered_directly());
    Bytes a(3);
    Bytes b(150);
    Bytes c(100, 0xEE);
    const _FILE_STREAM::read_part places[] = {{a.data(), 3}, {b.data(), 150}, {c.data(), 100}};
    // 3 + 150 bytes leave the position at 153.
    EXPECT_TRUE(stream.read_scattered(places, 2));
    EXPECT_EQ(b, Bytes(bytes.begin() + 3, bytes.begin() + 153));
    EXPECT_EQ(stream.file_position(), 153);
    // 47 of the 200 bytes are left for a part of 100. They are delivered before the call fails.
    EXPECT_FALSE(stream.read_scattered(places + 2, 1));
    EXPECT_EQ(stream.last_error(), _FILE_STREAM::SHORT_READ);
    EXPECT_EQ(Bytes(c.begin(), c.begin() + 47), Bytes(bytes.begin() + 153, bytes.end()));
}

} // namespace
