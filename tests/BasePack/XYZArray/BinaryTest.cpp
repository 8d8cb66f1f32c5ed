#include "BasePack/XYZArray/File_stream.h"
#include "BasePack/XYZArray/XYZArray.h"
#include "BasePack/XYZArray/Xyzvariant.h"
#include "tests/support/CommonTest.h"
#include "tests/support/TestTrees.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

using _QRB::_FILE_STREAM;
using Bytes = std::vector<uint8_t>;

namespace {

// ---------------------------------------------------------------------------
// Records written by hand

class Record {
public:
    Record& U16(uint16_t v) { return Put(v, 2); }
    Record& I32(int32_t v) { return Put(static_cast<uint32_t>(v), 4); }
    Record& U32(uint32_t v) { return Put(v, 4); }
    Record& F64(double v) {
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        return Put(bits, 8);
    }
    Record& Str(const std::string& s) {
        U32(static_cast<uint32_t>(s.size()));
        bytes_.insert(bytes_.end(), s.begin(), s.end());
        return *this;
    }
    // A node header: version and type word.
    Record& Node(uint16_t type, int32_t version = 2) { return I32(version).U16(type); }
    // The description of a new axis: DataType 0, UnitType 1, no prefix, no
    // flags, empty texts, Format "%g".
    Record& DefaultDescription() {
        return U16(0).U16(1).U16(0).I32(0).Str("").Str("").Str("").Str("%g");
    }
    Record& Values(std::initializer_list<double> values) {
        U32(static_cast<uint32_t>(values.size()));
        for (double v : values)
            F64(v);
        return *this;
    }
    Record& Append(const Bytes& more) {
        bytes_.insert(bytes_.end(), more.begin(), more.end());
        return *this;
    }
    const Bytes& bytes() const { return bytes_; }

private:
    Record& Put(uint64_t v, int n) {
        for (int i = 0; i < n; ++i)
            bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return *this;
    }
    Bytes bytes_;
};

// ---------------------------------------------------------------------------
// Streams in memory

struct ReadResult {
    bool ok;
    _FILE_STREAM::_ERRORS error;
    long position;
};

ReadResult ReadInto(TXYZArray& array, const Bytes& bytes,
                    _FILE_STREAM::_ERRORS before = _FILE_STREAM::NONE) {
    Bytes copy = bytes;
    std::FILE* file = fmemopen(copy.data(), copy.size(), "rb");
    EXPECT_NE(file, nullptr);
    _FILE_STREAM stream;
    EXPECT_TRUE(stream.attach(file, _FILE_STREAM::READ));
    stream.last_error(before);
    const bool ok = array.read(stream);
    return {ok, stream.last_error(), stream.file_position()};
}

// Writes with `fill` into a memory file and answers its bytes.
template <class Fill> Bytes Written(Fill fill) {
    char* buffer = nullptr;
    std::size_t length = 0;
    std::FILE* file = open_memstream(&buffer, &length);
    EXPECT_NE(file, nullptr);
    {
        _FILE_STREAM stream;
        EXPECT_TRUE(stream.attach(file, _FILE_STREAM::WRITE));
        fill(stream);
    }
    Bytes bytes(buffer, buffer + length);
    std::free(buffer);
    return bytes;
}

Bytes WrittenArray(const TXYZArray& array, bool* result = nullptr,
                   _FILE_STREAM::_ERRORS* error = nullptr) {
    return Written([&](_FILE_STREAM& stream) {
        const bool ok = array.write(stream);
        if (result)
            *result = ok;
        if (error)
            *error = stream.last_error();
    });
}

// A stream that refuses every write once `budget` bytes have gone.
class FailingStream : public _FILE_STREAM {
public:
    explicit FailingStream(std::size_t budget) : budget_(budget) {
        attach(std::tmpfile(), WRITE_UPDATE);
    }
    bool write(const void* data, unsigned long n) override {
        if (n > budget_) {
            last_error(WRITE_FAILED);
            return false;
        }
        budget_ -= n;
        return _FILE_STREAM::write(data, n);
    }

private:
    std::size_t budget_;
};

// ---------------------------------------------------------------------------
// Trees

TXYZArray Curve(std::initializer_list<double> xs, double factor) {
    return xyztest::pushed::Line(xs, factor);
}

using xyztest::pushed::Level;

// A tree that holds something in every field: texts with Windows-1252 bytes,
// a negative flags word, a prefix, a user unit and a Format of its own.
TXYZArray Decorated() {
    TXYZArray leaf(XYZ_X_AXIS | XYZ_Y_AXIS | XYZ_C_AXIS);
    for (int i = 0; i < 3; ++i)
        leaf.push_back(TXYZElement{i * 1.5, -i * 2.0, {}, {i * 1.0, -0.5}});
    leaf.X.SetAxisInfo(DT_Frequency, UT_Hertz, UM_Mega, AF_Logarithmic, "%.3f");
    leaf.Y.SetLabel("Gain \xB1 1 \xB0");
    leaf.Y.SetUnits("dBi/\xB5m");
    leaf.Y.SetDescription("measured");
    leaf.Y.SetAxisFlags(static_cast<int32_t>(0x80000001u));
    leaf.C.SetDataType(DT_S21);
    TXYZArray root = Level({leaf, leaf, Curve({7}, 1)});
    root.Z.SetDataType(DT_Polarization);
    root.X.SetAxisFlags(AF_MultiGraph);
    return root;
}

// Descriptions compared with their Formats too.
class BinaryForm : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = TAxisInfo::CompareWithDataFormat;
        TAxisInfo::CompareWithDataFormat = true;
    }
    void TearDown() override { TAxisInfo::CompareWithDataFormat = saved_; }

    // Writes, reads back into a fresh array and answers it.
    TXYZArray RoundTrip(const TXYZArray& array) {
        bool written = false;
        const Bytes bytes = WrittenArray(array, &written);
        EXPECT_TRUE(written);
        TXYZArray back;
        const ReadResult read = ReadInto(back, bytes);
        EXPECT_TRUE(read.ok);
        EXPECT_EQ(read.position, static_cast<long>(bytes.size()));
        return back;
    }

    bool saved_ = false;
};

// ---------------------------------------------------------------------------
// Byte layout

TEST_F(BinaryForm, EmptyArrayIsSixBytesAndClearsEveryAxis) {
    const Bytes bytes = WrittenArray(TXYZArray());
    EXPECT_EQ(bytes, (Bytes{2, 0, 0, 0, 0, 0}));

    TXYZArray full = Decorated();
    full.Name = "kept";
    ASSERT_TRUE(ReadInto(full, bytes).ok);
    EXPECT_EQ(full.GetArrayType(), 0);
    EXPECT_EQ(full, TXYZArray());
    EXPECT_TRUE(full.X.empty() && full.Y.empty() && full.Z.empty() && full.C.empty());
    EXPECT_EQ(full.X.GetAxisFlags(), 0);
    EXPECT_EQ(full.Name, "kept"); // the name is not part of the form
}

TEST_F(BinaryForm, XOnlyRecordMatchesItsBytes) {
    TXYZArray array;
    array.push_back(1.0);
    array.push_back(2.0);
    bool result = false;
    _FILE_STREAM::_ERRORS error = _FILE_STREAM::NONE;
    const Bytes bytes = WrittenArray(array, &result, &error);
    const Bytes expected = {
        0x02, 0x00, 0x00, 0x00, 0x01, 0x00,                         // version, type
        0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // types, flags
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,             // Label, Units
        0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x25, 0x67, // Description, Format
        0x02, 0x00, 0x00, 0x00,                                     // count
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F,             // 1.0
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40};            // 2.0
    EXPECT_EQ(bytes, expected);
    EXPECT_TRUE(result);
    EXPECT_EQ(error, _FILE_STREAM::BAD_ARGUMENT); // the empty strings, harmless

    TXYZArray back;
    ASSERT_TRUE(ReadInto(back, expected).ok);
    EXPECT_EQ(back, array);
}

TEST_F(BinaryForm, TwoLevelTreeMatchesItsBytes) {
    // Root X|Z with x = 1 and one child, an X|Y curve (2, 3).
    TXYZArray child;
    child.push_back(2.0, 3.0);
    TXYZArray root;
    root.push_back(1.0, child);
    const Bytes expected = Record()
                               .Node(5)
                               .DefaultDescription()
                               .Values({1.0})
                               .DefaultDescription()
                               .U32(1)
                               .Node(3)
                               .DefaultDescription()
                               .Values({2.0})
                               .DefaultDescription()
                               .Values({3.0})
                               .bytes();
    ASSERT_EQ(expected.size(), 6u + 28 + 12 + 28 + 4 + 6 + 28 + 12 + 28 + 12);
    EXPECT_EQ(WrittenArray(root), expected);

    TXYZArray back;
    ASSERT_TRUE(ReadInto(back, expected).ok);
    EXPECT_EQ(back, root);
}

TEST_F(BinaryForm, ComplexValueIsRealThenImaginary) {
    TXYZArray array(XYZ_C_AXIS);
    array.C.push_back({1.0, 2.0});
    const Bytes bytes = WrittenArray(array);
    const Bytes value(bytes.end() - 16, bytes.end());
    EXPECT_EQ(value, (Bytes{0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0x40}));
    EXPECT_EQ(bytes.size(), 6u + 28 + 4 + 16);
}

TEST_F(BinaryForm, BlocksFollowInTheOrderXYZC) {
    // Type 13 (X|Z|C): the C block comes after the children.
    TXYZArray root(XYZ_X_AXIS | XYZ_Z_AXIS | XYZ_C_AXIS);
    root.push_back(TXYZElement{4.0, 0.0, Curve({1}, 1), {5.0, 6.0}});
    const Bytes expected = Record()
                               .Node(13)
                               .DefaultDescription()
                               .Values({4.0})
                               .DefaultDescription()
                               .U32(1)
                               .Append(WrittenArray(Curve({1}, 1)))
                               .DefaultDescription()
                               .U32(1)
                               .F64(5.0)
                               .F64(6.0)
                               .bytes();
    EXPECT_EQ(WrittenArray(root), expected);
}

// ---------------------------------------------------------------------------
// Round trips

TEST_F(BinaryForm, TreesOfEveryAxisKindRoundTrip) {
    TXYZArray xOnly;
    xOnly.push_back(0.5);
    TXYZArray yOnly(XYZ_Y_AXIS);
    yOnly.Y.push_back(-1.0);
    yOnly.Y.push_back(1e300);
    TXYZArray cOnly(XYZ_C_AXIS);
    cOnly.C.push_back({0.0, -0.0});
    TXYZArray xc;
    xc.push_back(1.0, std::complex<double>(2.0, 3.0));
    TXYZArray xyzc(XYZ_X_AXIS | XYZ_Y_AXIS | XYZ_Z_AXIS | XYZ_C_AXIS);
    xyzc.push_back(TXYZElement{1.0, 2.0, xc, {3.0, 4.0}});
    xyzc.push_back(TXYZElement{2.0, 3.0, yOnly, {5.0, 6.0}});
    TXYZArray emptyLevel(XYZ_X_AXIS | XYZ_Z_AXIS);
    emptyLevel.Z.SetLabel("no children");

    struct Case {
        const char* name;
        TXYZArray tree;
    };
    const Case cases[] = {
        {"X", xOnly},
        {"Y", yOnly},
        {"C", cOnly},
        {"XY", Curve({1, 2, 3}, 2)},
        {"XC", xc},
        {"XYZC", xyzc},
        {"empty level", emptyLevel},
        {"three levels", Level({Level({Curve({1, 2}, 1), Curve({1, 2}, 2)}), Level({xc})})},
        {"every field", Decorated()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TXYZArray back = RoundTrip(c.tree);
        EXPECT_EQ(back.GetArrayType(), c.tree.GetArrayType());
        EXPECT_EQ(back, c.tree);
    }
}

TEST_F(BinaryForm, EveryDescriptionFieldRoundTrips) {
    const TXYZArray tree = Decorated();
    const TXYZArray back = RoundTrip(tree);
    const TXYZArray& leaf = back.Z[0];
    EXPECT_EQ(leaf.X.GetDataType(), DT_Frequency);
    EXPECT_EQ(leaf.X.GetUnitType(), UT_Hertz);
    EXPECT_EQ(leaf.X.GetUnitMultiplier(), UM_Mega);
    EXPECT_EQ(leaf.X.GetAxisFlags(), AF_Logarithmic);
    EXPECT_EQ(leaf.X.GetFormat(), "%.3f");
    EXPECT_EQ(leaf.Y.GetLabelSetting(), "Gain \xB1 1 \xB0");
    EXPECT_EQ(leaf.Y.GetUnits(), "dBi/\xB5m");
    EXPECT_EQ(leaf.Y.GetDescription(), "measured");
    EXPECT_EQ(leaf.Y.GetAxisFlags(), static_cast<int32_t>(0x80000001u));
    EXPECT_EQ(back.Z.GetDataType(), DT_Polarization);
}

TEST_F(BinaryForm, SiblingsWithEqualXShareItAfterReading) {
    const TXYZArray back =
        RoundTrip(Level({Curve({1, 2}, 1), Curve({1, 2}, 2), Curve({1, 3}, 3), Curve({1, 2}, 4)}));
    EXPECT_TRUE(back.Z[1].X.IsSameAs(back.Z[0].X));
    EXPECT_TRUE(back.Z[3].X.IsSameAs(back.Z[0].X));
    EXPECT_FALSE(back.Z[2].X.IsSameAs(back.Z[0].X));
}

// The reader lets siblings share X axes while it reads them; what it leaves
// must be exactly what AutoReduce makes of the same tree.
TEST_F(BinaryForm, SharingAfterReadingIsWhatAutoReduceGives) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const auto level = [](std::initializer_list<std::vector<double>> xs, const char* format) {
        TXYZArray level;
        double x = 0;
        bool first = true;
        for (const std::vector<double>& values : xs) {
            TXYZArray curve;
            for (double v : values)
                curve.push_back(v, 1.0);
            if (!first)
                curve.X.SetFormat(format);
            first = false;
            level.push_back(x++, curve);
        }
        return level;
    };
    struct Case {
        const char* name;
        TXYZArray tree;
    };
    const Case cases[] = {
        {"equal", level({{1, 2}, {1, 2}, {1, 2}}, "%g")},
        {"NaN never equal", level({{nan, 2}, {nan, 2}}, "%g")},
        {"minus zero equals zero", level({{-0.0, 2}, {0.0, 2}}, "%g")},
        {"other Format", level({{1, 2}, {1, 2}}, "%.2f")},
        {"other count", level({{1, 2}, {1, 2, 3}}, "%g")},
    };
    for (bool withFormat : {false, true}) {
        TAxisInfo::CompareWithDataFormat = withFormat;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (withFormat ? ", Formats compared" : ""));
            const TXYZArray back = RoundTrip(c.tree);
            TXYZArray reduced = c.tree;
            reduced.ZUnique();
            reduced.AutoReduce();
            ASSERT_EQ(back.size(), reduced.size());
            for (unsigned int i = 1; i < back.size(); ++i) {
                EXPECT_EQ(back.Z[i].X.IsSameAs(back.Z[0].X),
                          reduced.Z[i].X.IsSameAs(reduced.Z[0].X))
                    << i;
                EXPECT_EQ(back.Z[i].X.GetFormat(), reduced.Z[i].X.GetFormat()) << i;
                EXPECT_EQ(back.Z[i].X.HasSameDataAs(back.Z[0].X),
                          reduced.Z[i].X.HasSameDataAs(reduced.Z[0].X))
                    << i;
            }
        }
    }

    // A sibling whose X axis is cut to its shorter Y keeps its own Format.
    TAxisInfo::CompareWithDataFormat = false;
    TXYZArray cut = Curve({1, 2}, 2);
    cut.X.SetFormat("%.2f");
    cut.Y.pop_back();
    const TXYZArray back = RoundTrip(Level({Curve({1, 2}, 1), cut}));
    EXPECT_EQ(back.Z[1].X.size(), 1u);
    EXPECT_EQ(back.Z[1].X.GetFormat(), "%.2f");
}

// Equal descriptions read from a file share one body; a change to one of
// them is its own.
TEST_F(BinaryForm, EqualDescriptionsShareOneBodyUntilOneChanges) {
    TXYZArray level;
    for (int i = 0; i < 3; ++i) {
        TXYZArray curve(XYZ_X_AXIS | XYZ_C_AXIS);
        curve.push_back(i, std::complex<double>(i, 1.0));
        curve.C.SetAxisInfo(DT_ElectricField, UT_VoltPerMeter, UM_Micro, AF_Decibel);
        curve.C.SetLabel("field");
        level.push_back(i, curve);
    }
    TXYZArray back = RoundTrip(level);
    const TAxisInfo& first = back.Z[0].C;
    EXPECT_TRUE(first.IsSameAs(back.Z[1].C));
    EXPECT_TRUE(first.IsSameAs(back.Z[2].C));
    back.Z[1].C.SetUnits("mine");
    EXPECT_EQ(back.Z[1].C.GetUnits(), "mine");
    EXPECT_EQ(back.Z[0].C.GetLabelSetting(), "field");
    EXPECT_EQ(back.Z[2].C.GetUnitType(), UT_VoltPerMeter);
    EXPECT_EQ(back.Z[0], level.Z[0]);
    EXPECT_EQ(back.Z[2], level.Z[2]);
}

TEST_F(BinaryForm, QueueLabelLosesItsCounterOnTheWay) {
    TXYZArray queue;
    for (const char* label : {"a", "b", "c"})
        queue.FIFO(2, label, TXYZVariant(1.0));
    ASSERT_EQ(queue.GetFIFOCounter(), 1);
    const TXYZArray back = RoundTrip(queue);
    // Strings from the file end at their first NUL.
    EXPECT_EQ(back.X.GetLabelSetting(), "|b|c");
    EXPECT_EQ(back.GetFIFOCounter(), 0);
}

// Texts end at their first NUL; only a stored length of 0 keeps the default.
TEST_F(BinaryForm, TextsEndAtTheirFirstNul) {
    const auto record = [](const std::string& format) {
        return Record()
            .Node(1)
            .U16(0)
            .U16(1)
            .U16(0)
            .I32(0)
            .Str(std::string("Lab\0el", 6))
            .Str("")
            .Str("")
            .Str(format)
            .Values({1.0})
            .bytes();
    };
    TXYZArray cut;
    ASSERT_TRUE(ReadInto(cut, record(std::string("\0%f", 3))).ok);
    EXPECT_EQ(cut.X.GetLabelSetting(), "Lab");
    EXPECT_EQ(cut.X.GetFormat(), "");
    TXYZArray kept;
    ASSERT_TRUE(ReadInto(kept, record("")).ok);
    EXPECT_EQ(kept.X.GetFormat(), "%g");
}

TEST_F(BinaryForm, RecordsFollowEachOtherOnTheStream) {
    const Bytes first = WrittenArray(Curve({1, 2}, 1));
    const Bytes second = WrittenArray(Level({Curve({3}, 1)}));
    const Bytes file = Record().U16(0xBEEF).Append(first).Append(second).U16(0xFFFF).bytes();
    Bytes copy = file;
    std::FILE* handle = fmemopen(copy.data(), copy.size(), "rb");
    _FILE_STREAM stream;
    ASSERT_TRUE(stream.attach(handle, _FILE_STREAM::READ));
    ASSERT_TRUE(stream.change_position(2));
    TXYZArray a, b;
    EXPECT_TRUE(a.read(stream));
    EXPECT_EQ(stream.file_position(), static_cast<long>(2 + first.size()));
    EXPECT_TRUE(b.read(stream));
    EXPECT_EQ(stream.file_position(), static_cast<long>(2 + first.size() + second.size()));
    EXPECT_EQ(a, Curve({1, 2}, 1));
    EXPECT_EQ(b, Level({Curve({3}, 1)}));
}

// The reader takes its bytes in large pieces; whatever it took beyond the
// record goes back, so that the stream goes on right behind the record, on
// a file as in memory, and after a refused record right behind the field
// refused.
TEST_F(BinaryForm, TheStreamGoesOnRightBehindTheRecord) {
    const TXYZArray tree = Level({Curve({1, 2}, 1), Curve({1, 2}, 2)});
    const qvtest::TempFolder dir;
    const std::string path = dir.File("follows.bin");
    {
        _FILE_STREAM out;
        ASSERT_TRUE(out.open(path.c_str(), _FILE_STREAM::WRITE));
        ASSERT_TRUE(tree.write(out));
        out << 42 << "tail";
    }
    _FILE_STREAM onDisk;
    ASSERT_TRUE(onDisk.open(path.c_str(), _FILE_STREAM::READ));
    Bytes inMemory = Written([&](_FILE_STREAM& s) {
        tree.write(s);
        s << 42 << "tail";
    });
    _FILE_STREAM memory;
    ASSERT_TRUE(
        memory.attach(fmemopen(inMemory.data(), inMemory.size(), "rb"), _FILE_STREAM::READ));
    for (_FILE_STREAM* stream : {&onDisk, &memory}) {
        TXYZArray back;
        ASSERT_TRUE(back.read(*stream));
        EXPECT_EQ(back, tree);
        int number = 0;
        AnsiString text;
        *stream >> number >> text;
        EXPECT_EQ(number, 42);
        EXPECT_EQ(text, "tail");
        EXPECT_EQ(stream->last_error(), _FILE_STREAM::NONE);
    }
    onDisk.close();

    // A count beyond the bytes left: refused right after the count.
    const Bytes refused = Record().Node(1).DefaultDescription().U32(1000).F64(1).F64(2).bytes();
    TXYZArray array;
    const ReadResult read = ReadInto(array, refused);
    EXPECT_FALSE(read.ok);
    EXPECT_EQ(read.position, static_cast<long>(refused.size() - 16));
}

// Blocks and texts larger than the reader's buffer and its pieces.
TEST_F(BinaryForm, LargeRecordsRoundTrip) {
    TXYZArray big(XYZ_X_AXIS | XYZ_C_AXIS);
    for (int i = 0; i < 150000; ++i)
        big.push_back(i, std::complex<double>(i * 0.5, -i));
    big.C.SetLabel(std::string(3 << 20, 'L'));
    TXYZArray wide;
    for (int i = 0; i < 70000; ++i)
        wide.push_back(i * 0.25, 1.0);
    TXYZArray other = wide;
    other.Y[5] = 9.0;
    const TXYZArray tree = Level({wide, big, other, wide});
    const TXYZArray back = RoundTrip(tree);
    EXPECT_EQ(back, tree);
    EXPECT_EQ(back.Z[1].C.GetLabelSetting().size(), std::size_t{3} << 20);
    EXPECT_FALSE(back.Z[1].X.IsSameAs(back.Z[0].X));
    EXPECT_TRUE(back.Z[2].X.IsSameAs(back.Z[0].X));
    EXPECT_TRUE(back.Z[3].X.IsSameAs(back.Z[0].X));
}

// Blocks that straddle the C library's buffer on a real file, blocks of 2 MiB
// and more, and odd sizes between them come back value for value.
TEST_F(BinaryForm, BlocksAcrossStreamBuffersAndLargeBlocksReadBack) {
    TXYZArray level;
    double x = 0;
    for (int n : {1, 7, 32771, 262145, 3, 300000, 65537}) {
        TXYZArray curve(XYZ_X_AXIS | XYZ_C_AXIS);
        curve.resize(static_cast<unsigned int>(n));
        for (int i = 0; i < n; ++i) {
            curve.X[static_cast<unsigned int>(i)] = i * 0.5 + n;
            curve.C[static_cast<unsigned int>(i)] = {std::sin(i * 0.001) * n, -i * 1e-3};
        }
        level.push_back(x++, curve);
    }
    ASSERT_GE(uint64_t{300000} * 16, XYZValueBlocks::LargeBlockBytes);
    const qvtest::TempFolder dir;
    const std::string path = dir.File("blocks.bin");
    {
        _FILE_STREAM out;
        ASSERT_TRUE(out.open(path.c_str(), _FILE_STREAM::WRITE));
        out << 123 << "before"; // the record starts off any buffer boundary
        ASSERT_TRUE(level.write(out));
    }
    _FILE_STREAM in;
    ASSERT_TRUE(in.open(path.c_str(), _FILE_STREAM::READ));
    int number = 0;
    AnsiString text;
    in >> number >> text;
    TXYZArray back;
    ASSERT_TRUE(back.read(in));
    EXPECT_EQ(in.file_position(), in.file_size());
    in.close();
    ASSERT_EQ(back.size(), level.size());
    for (unsigned int i = 0; i < level.size(); ++i) {
        SCOPED_TRACE(i);
        const TXYZArray& a = back.Z[i];
        const TXYZArray& b = level.Z[i];
        ASSERT_EQ(a.size(), b.size());
        EXPECT_EQ(std::memcmp(a.X.begin(), b.X.begin(), b.X.size() * sizeof(double)), 0);
        EXPECT_EQ(std::memcmp(a.C.begin(), b.C.begin(), b.C.size() * sizeof(b.C[0])), 0);
    }
}

// Only the four axis bits say which blocks follow; any other bit of the type
// word is read and written as it is, on the root and on a child alike.
TEST_F(BinaryForm, TypeBitsWithoutAnAxisAreKept) {
    struct Case {
        const char* name;
        Bytes bytes;
        uint16_t rootType;
        uint16_t childType; // of the only child, 0 for a curve
    };
    const Case cases[] = {
        {"bit 4 on the root",
         Record().Node(0x10 | XYZ_X_AXIS).DefaultDescription().Values({1}).bytes(),
         0x10 | XYZ_X_AXIS, 0},
        {"top bit alone", Record().Node(0x8000).bytes(), 0x8000, 0},
        {"child with bit 8",
         Record()
             .Node(XYZ_Z_AXIS)
             .DefaultDescription()
             .U32(1)
             .Node(0x100 | XYZ_C_AXIS)
             .DefaultDescription()
             .U32(0)
             .bytes(),
         XYZ_Z_AXIS, 0x100 | XYZ_C_AXIS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TXYZArray array = Curve({5}, 5);
        const ReadResult read = ReadInto(array, c.bytes);
        ASSERT_TRUE(read.ok);
        EXPECT_EQ(read.position, static_cast<long>(c.bytes.size()));
        EXPECT_EQ(array.GetArrayType(), c.rootType);
        if (c.childType != 0) {
            ASSERT_EQ(array.Z.size(), 1u);
            EXPECT_EQ(array.Z[0].GetArrayType(), c.childType);
        }
        bool written = false;
        EXPECT_EQ(WrittenArray(array, &written), c.bytes);
        EXPECT_TRUE(written);
    }

    // A tree made in memory keeps the bit through a file, and it is
    // compared: the same tree without it is another array.
    TXYZArray odd(0x100 | XYZ_X_AXIS | XYZ_Y_AXIS);
    odd.push_back(TXYZElement{1.0, 2.0, {}, {}});
    const TXYZArray tree = Level({Curve({1}, 1), odd});
    const TXYZArray back = RoundTrip(tree);
    EXPECT_EQ(back, tree);
    EXPECT_EQ(back.Z[1].GetArrayType(), 0x100 | XYZ_X_AXIS | XYZ_Y_AXIS);
    TXYZArray plain = tree;
    plain.Z[1].SetArrayType(XYZ_X_AXIS | XYZ_Y_AXIS);
    EXPECT_FALSE(back == plain);
}

// Empty records cost no bodies of their own: every axis a record leaves
// empty holds the one empty body that a new array holds.
TEST_F(BinaryForm, EmptyAxesOfRecordsShareOneBody) {
    Record record;
    record.Node(XYZ_X_AXIS | XYZ_Z_AXIS).DefaultDescription().U32(0).DefaultDescription().U32(3);
    record.Node(0).Node(XYZ_X_AXIS | XYZ_Y_AXIS | XYZ_C_AXIS);
    record.DefaultDescription().U32(0).DefaultDescription().U32(0).DefaultDescription().U32(0);
    record.Node(0);
    TXYZArray back;
    ASSERT_TRUE(ReadInto(back, record.bytes()).ok);
    const TXYZArray fresh;
    ASSERT_EQ(back.Z.size(), 0u); // cut to the empty X axis
    EXPECT_TRUE(back.X.IsSameAs(fresh.X));
    TXYZArray level(XYZ_Z_AXIS);
    ASSERT_TRUE(ReadInto(level, Record()
                                    .Node(XYZ_Z_AXIS)
                                    .DefaultDescription()
                                    .U32(2)
                                    .Node(0)
                                    .Node(XYZ_X_AXIS | XYZ_Y_AXIS)
                                    .DefaultDescription()
                                    .U32(0)
                                    .DefaultDescription()
                                    .U32(0)
                                    .bytes())
                    .ok);
    ASSERT_EQ(level.Z.size(), 2u);
    for (unsigned int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(level.Z[i].X.IsSameAs(fresh.X));
        EXPECT_TRUE(level.Z[i].Y.IsSameAs(fresh.Y));
        EXPECT_TRUE(level.Z[i].C.IsSameAs(fresh.C));
        EXPECT_TRUE(level.Z[i].Z.IsSameAs(fresh.Z));
    }
    // Writing to one of them is its own change.
    level.Z[1].push_back(1.0, 2.0);
    EXPECT_TRUE(fresh.X.empty());
    EXPECT_TRUE(level.Z[0].X.empty());
}

// Each child costs hundreds of bytes of memory where its empty record takes
// 6 on the file: a record of mostly empty children may take no more than a
// small multiple of the file's size, and one beyond it is refused.
TEST_F(BinaryForm, MemoryOfEmptyChildrenIsBoundedByTheFileSize) {
    const auto level = [](uint32_t children) {
        Record record;
        record.Node(XYZ_Z_AXIS).DefaultDescription().U32(children);
        for (uint32_t i = 0; i < children; ++i)
            record.Node(0);
        return record.bytes();
    };
    TXYZArray many;
    const ReadResult refused = ReadInto(many, level(300000));
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.error, _FILE_STREAM::SHORT_READ);
    EXPECT_EQ(many.GetArrayType(), 0);

    TXYZArray fewer;
    ASSERT_TRUE(ReadInto(fewer, level(10000)).ok);
    EXPECT_EQ(fewer.Z.size(), 10000u);
}

// ---------------------------------------------------------------------------
// Versions

TEST_F(BinaryForm, VersionsUpToTwoReadAlike) {
    for (int32_t version : {2, 1, 0, -1, INT32_MIN}) {
        SCOPED_TRACE(version);
        const Bytes bytes = Record().Node(1, version).DefaultDescription().Values({4.0}).bytes();
        TXYZArray array;
        const ReadResult read = ReadInto(array, bytes);
        EXPECT_TRUE(read.ok);
        EXPECT_EQ(array.X[0], 4.0);
    }
}

TEST_F(BinaryForm, NewerVersionIsRefusedAndChangesNothing) {
    TXYZArray array = Decorated();
    const TXYZArray before = array;
    const ReadResult read = ReadInto(array, Record().Node(1, 3).bytes());
    EXPECT_FALSE(read.ok);
    EXPECT_EQ(read.error, _FILE_STREAM::BAD_VERSION);
    EXPECT_EQ(read.position, 4); // nothing after the version was read
    EXPECT_EQ(array, before);
    EXPECT_TRUE(array.X.IsSameAs(before.X));
}

// A failed child fails the whole read, and the target keeps what it held:
// half a tree is never handed on.
TEST_F(BinaryForm, NewerChildVersionFailsTheParent) {
    const Bytes bytes = Record()
                            .Node(5)
                            .DefaultDescription()
                            .Values({1, 2, 3})
                            .DefaultDescription()
                            .U32(3)
                            .Append(WrittenArray(Curve({1}, 1)))
                            .Node(3, 3)
                            .Append(WrittenArray(Curve({2}, 1)))
                            .bytes();
    TXYZArray array = Curve({9}, 9);
    const ReadResult read = ReadInto(array, bytes);
    EXPECT_FALSE(read.ok);
    EXPECT_EQ(read.error, _FILE_STREAM::BAD_VERSION);
    EXPECT_EQ(array, Curve({9}, 9));
}

// ---------------------------------------------------------------------------
// Damaged records

// Every cut of a record is a failure: the record is not all there.
TEST_F(BinaryForm, EveryTruncationFailsAndLeavesTheArray) {
    const Bytes whole = WrittenArray(Decorated());
    for (std::size_t length = 0; length < whole.size(); ++length) {
        SCOPED_TRACE(length);
        TXYZArray array = Curve({5}, 5);
        const ReadResult read = ReadInto(array, Bytes(whole.begin(), whole.begin() + length));
        ASSERT_FALSE(read.ok);
        EXPECT_TRUE(read.error == _FILE_STREAM::NOTHING_READ ||
                    read.error == _FILE_STREAM::SHORT_READ)
            << int(read.error);
        EXPECT_EQ(array, Curve({5}, 5));
    }
}

// The result comes from the read's own transfers, not from what the stream
// had recorded before.
TEST_F(BinaryForm, EarlierStreamErrorDoesNotFailAGoodRecord) {
    const Bytes bytes = WrittenArray(Curve({1, 2}, 3));
    for (auto before : {_FILE_STREAM::NOTHING_READ, _FILE_STREAM::SHORT_READ}) {
        TXYZArray array;
        const ReadResult read = ReadInto(array, bytes, before);
        EXPECT_TRUE(read.ok);
        EXPECT_EQ(array, Curve({1, 2}, 3));
    }
}

TEST_F(BinaryForm, CountsBeyondTheBytesLeftAreRefused) {
    struct Case {
        const char* name;
        Bytes bytes;
    };
    const Case cases[] = {
        {"X count 2^32-1", Record().Node(1).DefaultDescription().U32(0xFFFFFFFF).F64(1).bytes()},
        {"X one value short", Record().Node(1).DefaultDescription().U32(3).F64(1).F64(2).bytes()},
        // 32 bytes would hold four doubles, but only two complex values.
        {"C counted as doubles",
         Record().Node(8).DefaultDescription().U32(4).F64(1).F64(2).F64(3).F64(4).bytes()},
        {"Z more records than 6 bytes each",
         Record().Node(4).DefaultDescription().U32(3).Node(0).Node(0).bytes()},
        {"Z count 2^32-1", Record().Node(4).DefaultDescription().U32(0xFFFFFFFF).bytes()},
        {"Label longer than the file",
         Record().Node(1).U16(0).U16(1).U16(0).I32(0).U32(0xFFFFFFF0).bytes()},
        {"Format one byte short", Record()
                                      .Node(2)
                                      .U16(0)
                                      .U16(1)
                                      .U16(0)
                                      .I32(0)
                                      .Str("")
                                      .Str("")
                                      .Str("")
                                      .U32(3)
                                      .U16(0x6725)
                                      .bytes()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TXYZArray array;
        const ReadResult read = ReadInto(array, c.bytes);
        EXPECT_FALSE(read.ok);
        EXPECT_EQ(read.error, _FILE_STREAM::SHORT_READ);
        EXPECT_EQ(array.GetArrayType(), 0);
    }

    // Exactly enough bytes is enough.
    TXYZArray levels;
    EXPECT_TRUE(
        ReadInto(levels, Record().Node(4).DefaultDescription().U32(2).Node(0).Node(0).bytes()).ok);
    EXPECT_EQ(levels.size(), 2u);
}

// A node whose axes disagree in length is cut to its shortest present axis.
TEST_F(BinaryForm, AxesAreCutToTheShortestPresentOne) {
    TXYZArray curve;
    ASSERT_TRUE(ReadInto(curve, Record()
                                    .Node(3)
                                    .DefaultDescription()
                                    .Values({1, 2, 3})
                                    .DefaultDescription()
                                    .Values({10, 20})
                                    .bytes())
                    .ok);
    EXPECT_EQ(curve.X.size(), 2u);
    EXPECT_EQ(curve.Y.size(), 2u);
    EXPECT_EQ(curve.X[1], 2.0);

    // More X values than children: the walkers must not look for a third child.
    const Bytes child = WrittenArray(Curve({1}, 1));
    TXYZArray level;
    ASSERT_TRUE(ReadInto(level, Record()
                                    .Node(5)
                                    .DefaultDescription()
                                    .Values({1, 2, 3})
                                    .DefaultDescription()
                                    .U32(2)
                                    .Append(child)
                                    .Append(child)
                                    .bytes())
                    .ok);
    EXPECT_EQ(level.X.size(), 2u);
    EXPECT_EQ(level.Z.size(), 2u);
    EXPECT_EQ(level.TotalSize(), 2u);

    // Fewer X values than children, and a C axis shorter still.
    TXYZArray mixed;
    ASSERT_TRUE(ReadInto(mixed, Record()
                                    .Node(13)
                                    .DefaultDescription()
                                    .Values({1, 2})
                                    .DefaultDescription()
                                    .U32(3)
                                    .Append(child)
                                    .Append(child)
                                    .Append(child)
                                    .DefaultDescription()
                                    .U32(1)
                                    .F64(1)
                                    .F64(2)
                                    .bytes())
                    .ok);
    EXPECT_EQ(mixed.X.size(), 1u);
    EXPECT_EQ(mixed.Z.size(), 1u);
    EXPECT_EQ(mixed.C.size(), 1u);
}

// Records nested `levels` deep: Z-only nodes with one child each, ending in
// an empty node.
Bytes Nested(unsigned int levels) {
    Record record;
    for (unsigned int i = 1; i < levels; ++i)
        record.Node(4).DefaultDescription().U32(1);
    record.Node(0);
    return record.bytes();
}

TEST_F(BinaryForm, NestingIsLimitedTo256Levels) {
    TXYZArray deep;
    ASSERT_TRUE(ReadInto(deep, Nested(TXYZArray::MaxReadDepth)).ok);
    unsigned int levels = 1;
    for (const TXYZArray* node = &deep; node->HasZAxis(); node = &node->Z[0])
        ++levels;
    EXPECT_EQ(levels, 256u);

    TXYZArray deeper;
    const ReadResult read = ReadInto(deeper, Nested(TXYZArray::MaxReadDepth + 1));
    EXPECT_FALSE(read.ok);
    EXPECT_EQ(read.error, _FILE_STREAM::SHORT_READ);
    EXPECT_EQ(deeper.GetArrayType(), 0);

    // Far deeper than any stack would allow when followed.
    TXYZArray abyss;
    EXPECT_FALSE(ReadInto(abyss, Nested(50000)).ok);
}

TEST_F(BinaryForm, ReadingOverDataGivesWhatAFreshArrayGets) {
    // Stored texts of length 0 leave the defaults of a new description.
    const Bytes bytes = WrittenArray(Curve({1, 2}, 1));
    TXYZArray fresh;
    ASSERT_TRUE(ReadInto(fresh, bytes).ok);

    TXYZArray used = Decorated();
    used.X.SetLabel("old");
    used.X.SetFormat("%.9e");
    used.Y.SetUnits("old unit");
    used.X.SetGraphLegendLabel("legend");
    ASSERT_TRUE(ReadInto(used, bytes).ok);
    EXPECT_EQ(used, fresh);
    EXPECT_EQ(used.X.GetFormat(), "%g");
    EXPECT_TRUE(used.X.GetLabelSetting().IsEmpty());
    EXPECT_EQ(used.Y.GetUnitType(), UT_Default);
    // The legend label is no part of the form.
    EXPECT_EQ(used.X.GetGraphLegendLabel(), "legend");
}

TEST_F(BinaryForm, ReadingNeverChangesAnArraySharingTheBodies) {
    TXYZArray array = Decorated();
    const TXYZArray other = array;
    ASSERT_TRUE(ReadInto(array, WrittenArray(Curve({3}, 3))).ok);
    EXPECT_EQ(other, Decorated());
    EXPECT_EQ(array, Curve({3}, 3));
}

TEST_F(BinaryForm, StreamsThatCannotDeliverFail) {
    TXYZArray array = Curve({1}, 1);
    EXPECT_FALSE(ReadInto(array, Bytes{}).ok);
    EXPECT_FALSE(ReadInto(array, Bytes{2, 0}).ok);

    _FILE_STREAM closed;
    EXPECT_FALSE(array.read(closed));
    EXPECT_EQ(closed.last_error(), _FILE_STREAM::NOT_READABLE);
    EXPECT_EQ(array, Curve({1}, 1));
}

// ---------------------------------------------------------------------------
// Writing

TEST_F(BinaryForm, WriteReportsAFailedTransfer) {
    const TXYZArray tree = Decorated();
    const std::size_t total = WrittenArray(tree).size();
    for (std::size_t budget :
         {std::size_t{0}, std::size_t{5}, std::size_t{40}, total / 2, total - 16, total - 1}) {
        SCOPED_TRACE(budget);
        FailingStream stream(budget);
        EXPECT_FALSE(tree.write(stream));
        EXPECT_EQ(stream.last_error(), _FILE_STREAM::WRITE_FAILED);
    }
    FailingStream enough(total);
    EXPECT_TRUE(tree.write(enough));

    _FILE_STREAM readOnly;
    Bytes none = {0};
    ASSERT_TRUE(readOnly.attach(fmemopen(none.data(), none.size(), "rb"), _FILE_STREAM::READ));
    EXPECT_FALSE(tree.write(readOnly));
    EXPECT_EQ(readOnly.last_error(), _FILE_STREAM::NOT_WRITABLE);
}

// ---------------------------------------------------------------------------
// Descriptions on their own

TEST_F(BinaryForm, DescriptionRecordAndItsReader) {
    const TAxisInfo plain;
    const Bytes bytes = Written([&](_FILE_STREAM& stream) {
        EXPECT_FALSE(plain.writeAxisInfo(stream)); // the empty strings record 2
    });
    EXPECT_EQ(bytes, Record().DefaultDescription().bytes());

    TAxisInfo info(DT_Gain, UT_Isotropic, UM_None, AF_Decibel, "%.2f");
    const Bytes gain = Written([&](_FILE_STREAM& stream) { info.writeAxisInfo(stream); });

    // Reading unshares first: a copy keeps its description.
    TAxisInfo target;
    const TAxisInfo copy = target;
    Bytes in = gain;
    _FILE_STREAM stream;
    ASSERT_TRUE(stream.attach(fmemopen(in.data(), in.size(), "rb"), _FILE_STREAM::READ));
    EXPECT_TRUE(target.readAxisInfo(stream));
    EXPECT_EQ(target.GetDataType(), DT_Gain);
    EXPECT_EQ(target.GetFormat(), "%.2f");
    EXPECT_EQ(copy.GetDataType(), DT_None);
    // At the end of the file nothing more can be read.
    EXPECT_FALSE(target.readAxisInfo(stream));
    EXPECT_EQ(target.GetDataType(), DT_Gain);
}

// ---------------------------------------------------------------------------
// Runs of children laid out alike, read from files

// Derived, so that it reads every field on its own: the road of the reader
// without runs, against which the runs are held.
class FieldByFieldStream : public _FILE_STREAM {};

// A curve of a sweep: `points` complex values over phi, the same X values
// and descriptions in every curve.
TXYZArray SweepCurve(int k, int points) {
    TXYZArray curve(XYZ_X_AXIS | XYZ_C_AXIS);
    curve.resize(static_cast<unsigned int>(points));
    for (unsigned int i = 0; i < curve.size(); ++i) {
        curve.X[i] = i * 0.5;
        curve.C[i] = {k + 0.25 * i, -1.0 * i};
    }
    curve.X.SetAxisInfo(DT_PhiAngle, UT_Degree, UM_None, 0);
    curve.C.SetAxisInfo(DT_ElectricField, UT_VoltPerMeter, UM_Micro, AF_Decibel);
    return curve;
}

template <class Change> TXYZArray Sweep(int curves, int points, Change change) {
    TXYZArray level;
    for (int k = 0; k < curves; ++k) {
        TXYZArray curve = SweepCurve(k, points);
        change(k, curve);
        level.push_back(k, curve);
    }
    level.X.SetDataType(DT_ThetaAngle);
    return level;
}
TXYZArray Sweep(int curves, int points) {
    return Sweep(curves, points, [](int, TXYZArray&) {});
}

// Where the records of a sweep's curves lie in its file, and their fields.
struct SweepLayout {
    long first = 0;     // the first curve's record
    long record = 0;    // the bytes of one
    long xAt = 0;       // fields within a record: the X description
    long xValuesAt = 0; // X's values
    long cAt = 0;       // the C description
    long cValuesAt = 0; // C's values

    long Curve(int k) const { return first + k * record; }
};

class SweepFiles : public BinaryForm {
protected:
    // The bytes before the record, off any buffer boundary.
    static Bytes Prefix() {
        return Written([](_FILE_STREAM& stream) { stream << 123 << "before"; });
    }

    // Writes `tree` behind the prefix and, after it, some bytes of another
    // record; answers the file's bytes.
    Bytes Write(const std::string& path, const TXYZArray& tree) {
        Bytes bytes = Prefix();
        const Bytes record = WrittenArray(tree);
        bytes.insert(bytes.end(), record.begin(), record.end());
        bytes.insert(bytes.end(), {'a', 'f', 't', 'e', 'r'});
        EXPECT_TRUE(qvtest::WriteFile(path, bytes));
        return bytes;
    }

    // The layout of the file Write makes of Sweep(curves, points).
    static SweepLayout Layout(int curves, int points) {
        const TXYZArray curve = SweepCurve(0, points);
        const long x = static_cast<long>(
            Written([&](_FILE_STREAM& stream) { curve.X.writeAxisInfo(stream); }).size());
        const long c = static_cast<long>(
            Written([&](_FILE_STREAM& stream) { curve.C.writeAxisInfo(stream); }).size());
        SweepLayout layout;
        layout.record = static_cast<long>(WrittenArray(curve).size());
        layout.first =
            static_cast<long>(Prefix().size() + WrittenArray(Sweep(curves, points)).size()) -
            curves * layout.record;
        layout.xAt = 6;
        layout.xValuesAt = layout.xAt + x + 4;
        layout.cAt = layout.xValuesAt + 8L * points;
        layout.cValuesAt = layout.cAt + c + 4;
        EXPECT_EQ(layout.cValuesAt + 16L * points, layout.record);
        return layout;
    }

    struct FileRead {
        bool ok = false;
        _FILE_STREAM::_ERRORS error = _FILE_STREAM::NONE;
        long position = 0;
        TXYZArray array = Curve({5}, 5);
    };

    // Reads the record behind the prefix of the file at `path` through
    // `stream`, into an array that holds a curve already.
    static FileRead Read(_FILE_STREAM& stream, const std::string& path) {
        FileRead read;
        EXPECT_TRUE(stream.open(path.c_str(), _FILE_STREAM::READ));
        int number = 0;
        AnsiString text;
        stream >> number >> text;
        read.ok = read.array.read(stream);
        read.error = stream.last_error();
        read.position = stream.file_position();
        return read;
    }

    // Which bodies each child shares with its first sibling, all through the tree.
    static void Sharing(const TXYZArray& node, std::vector<int>& shared) {
        if (!node.HasZAxis())
            return;
        for (unsigned int i = 0; i < node.Z.size(); ++i) {
            const TXYZArray& child = node.Z[i];
            const TXYZArray& first = node.Z[0];
            shared.push_back(child.X.IsSameAs(first.X));
            shared.push_back(child.X.TAxisInfo::IsSameAs(first.X));
            shared.push_back(child.C.TAxisInfo::IsSameAs(first.C));
            Sharing(child, shared);
        }
    }

    // The file read with runs gives what reading field by field gives:
    // result, error, position, values and what is shared.
    void ExpectSameAsFieldByField(const std::string& path) {
        _FILE_STREAM stream;
        const FileRead runs = Read(stream, path);
        FieldByFieldStream fieldByField;
        const FileRead fields = Read(fieldByField, path);
        EXPECT_EQ(runs.ok, fields.ok);
        EXPECT_EQ(runs.error, fields.error);
        EXPECT_EQ(runs.position, fields.position);
        // Their bytes, so that NaN values compare too.
        EXPECT_TRUE(WrittenArray(runs.array) == WrittenArray(fields.array));
        std::vector<int> sharedByRuns;
        std::vector<int> sharedByFields;
        Sharing(runs.array, sharedByRuns);
        Sharing(fields.array, sharedByFields);
        EXPECT_EQ(sharedByRuns, sharedByFields);
    }

    const qvtest::TempFolder dir_;
};

// Files of hundreds of curves, more than the stream's buffer holds, whose
// layout repeats, or repeats and then changes, or differs in one curve.
TEST_F(SweepFiles, ReadWithRunsAsFieldByField) {
    constexpr int kCurves = 400;
    constexpr int kPoints = 50;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const SweepLayout layout = Layout(kCurves, kPoints);
    // Bytes changed in place: a curve's version, type word or C count.
    struct Patch {
        int curve = -1;
        long at = 0;
        uint32_t value = 0;
        int bytes = 0;
    };
    struct Case {
        const char* name;
        TXYZArray tree;
        Patch patch;
    };
    const auto at = [](int curve) {
        return [curve](auto change) {
            return [curve, change](int k, TXYZArray& c) {
                if (k == curve)
                    change(c);
            };
        };
    };
    const Case cases[] = {
        {"the layout repeats", Sweep(kCurves, kPoints), {}},
        {"two levels of runs",
         Level({Sweep(150, kPoints), Sweep(170, kPoints), Sweep(3, kPoints)}),
         {}},
        {"C count changes mid-way",
         Sweep(kCurves, kPoints,
               [](int k, TXYZArray& c) {
                   if (k >= 230)
                       c.C.resize(40);
               }),
         {}},
        {"X differs in one curve",
         Sweep(kCurves, kPoints, at(260)([](TXYZArray& c) { c.X[7] = 99; })),
         {}},
        {"X differs in a curve the stream buffered",
         Sweep(kCurves, kPoints, at(20)([](TXYZArray& c) { c.X[7] = 99; })),
         {}},
        {"NaN in the first X",
         Sweep(kCurves, kPoints, at(0)([&](TXYZArray& c) { c.X[3] = nan; })),
         {}},
        {"NaN in a later X",
         Sweep(kCurves, kPoints, at(270)([&](TXYZArray& c) { c.X[3] = nan; })),
         {}},
        {"a C label changes",
         Sweep(kCurves, kPoints, at(250)([](TXYZArray& c) { c.C.SetLabel("other"); })),
         {}},
        {"an X Format differs",
         Sweep(kCurves, kPoints, at(240)([](TXYZArray& c) { c.X.SetFormat("%.3f"); })),
         {}},
        {"a C count beyond the file",
         Sweep(kCurves, kPoints),
         {280, layout.cValuesAt - 4, 0xFFFFFFFF, 4}},
        {"a newer version", Sweep(kCurves, kPoints), {300, 0, 3, 4}},
        {"an older version", Sweep(kCurves, kPoints), {300, 0, 1, 4}},
        {"a type bit without an axis", Sweep(kCurves, kPoints), {310, 4, 0x0109, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir_.File("sweep.bin");
        Bytes bytes = Write(path, c.tree);
        if (c.patch.curve >= 0) {
            const long where = layout.Curve(c.patch.curve) + c.patch.at;
            for (int i = 0; i < c.patch.bytes; ++i)
                bytes[static_cast<std::size_t>(where + i)] =
                    static_cast<uint8_t>(c.patch.value >> (8 * i));
            ASSERT_TRUE(qvtest::WriteFile(path, bytes));
        }
        ExpectSameAsFieldByField(path);
    }
}

// A file cut at each field of curves at the start, inside and at the end of
// a batch, in the bytes the stream buffered and past them.
TEST_F(SweepFiles, CutFilesFailAsFieldByField) {
    constexpr int kCurves = 400;
    constexpr int kPoints = 50;
    const SweepLayout layout = Layout(kCurves, kPoints);
    const std::string whole = dir_.File("whole.bin");
    const Bytes bytes = Write(whole, Sweep(kCurves, kPoints));
    const std::string path = dir_.File("cut.bin");
    const long offsets[] = {0,
                            3,
                            4,
                            layout.xAt,
                            layout.xAt + 1,
                            layout.xValuesAt - 4,
                            layout.xValuesAt,
                            layout.xValuesAt + 8 * 25 + 3,
                            layout.cAt,
                            layout.cAt + 5,
                            layout.cValuesAt - 4,
                            layout.cValuesAt - 1,
                            layout.cValuesAt,
                            layout.cValuesAt + 16 * 25 + 7,
                            layout.record - 1};
    for (int k : {0, 1, 4, 5, 12, 13, 100, 150, 200, 252, 253, 399}) {
        for (long offset : offsets) {
            const long length = layout.Curve(k) + offset;
            SCOPED_TRACE("curve " + std::to_string(k) + ", byte " + std::to_string(offset));
            ASSERT_TRUE(qvtest::WriteFile(path, Bytes(bytes.begin(), bytes.begin() + length)));
            ExpectSameAsFieldByField(path);
        }
    }
}

// The values of a run go from the system straight into their axes: the
// stream holds none of the bytes after the record, which reading on takes.
TEST_F(SweepFiles, RunsTakeValuesPastTheStreamBuffer) {
    const std::string path = dir_.File("sweep.bin");
    const TXYZArray tree = Sweep(400, 50);
    Write(path, tree);
    _FILE_STREAM stream;
    const FileRead read = Read(stream, path);
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(read.array, tree);
    std::size_t available = 0;
    EXPECT_EQ(stream.read_ahead(available), nullptr);
    char after[5];
    ASSERT_TRUE(stream.read(after, 5));
    EXPECT_EQ(std::string(after, 5), "after");
    EXPECT_EQ(stream.file_position(), stream.file_size());
}

} // namespace
