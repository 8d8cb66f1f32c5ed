/*
 * Pins down the binary form of a TParameter by comparing hand-built little-endian bytes with what
 * the class writes and reads. A block is a size, a version and a row of counted sections: texts,
 * integers, doubles, booleans, nested sets, parameter arrays, datasets and, from version 3 on,
 * blobs. Nested sets, array elements and datasets leave just their identifiers and counts in the
 * block; their own stored forms follow it. The helpers go through memory (BlockOf) or a temporary
 * file (SavedBytes, LoadFrom), and LoadFrom also reports the stream position and the dialogs
 * shown. Good input must give equal sets and exact positions, damaged input a false load.
 */
#include "BasePack/DataFile/Parameter.h"

#include <gtest/gtest.h>

#include "DataFileTestSupport.h"

namespace {

using namespace DAT;
using qvtest::Bytes;

// Gives the block alone, without the stored forms that follow it in a file. The buffer is sized by
// StorageSize() and prefilled with 0xEE, so a byte DataToBIN() leaves unwritten shows up as a
// mismatch instead of passing for a zero.
std::vector<uint8_t> BlockOf(TParameter& p) {
    std::vector<uint8_t> block(static_cast<std::size_t>(p.StorageSize()), 0xEE);
    p.DataToBIN(reinterpret_cast<char*>(block.data()), 4);
    return block;
}

// Writes `bytes` to a file and loads a set from its start.
struct LoadResult {
    bool ok = false;
    TParameter set;
    long position = 0; // where the stream stood afterwards
    std::vector<AnsiString> dialogs;
};

// `start` is what the set holds before the load, so a test can see whether old content survives.
// The recorder must exist before load() runs, because it collects the dialogs only while it lives.
LoadResult LoadFrom(const Bytes& bytes, TParameter start = TParameter()) {
    qvtest::TempFolder dir;
    const std::string path = dir.File("block.bin");
    EXPECT_TRUE(qvtest::WriteFile(path, bytes.data));
    qvtest::DialogRecorder recorder;
    LoadResult result;
    result.set = start;
    _QRB::_FILE_STREAM stream;
    EXPECT_TRUE(stream.open(path.c_str(), _QRB::_FILE_STREAM::READ));
    result.ok = result.set.load(stream);
    result.position = stream.file_position();
    result.dialogs = recorder.lists;
    return result;
}

// Gives the whole stored form: the block and everything save() puts after it.
std::vector<uint8_t> SavedBytes(TParameter& p) {
    qvtest::TempFolder dir;
    const std::string path = dir.File("saved.bin");
    {
        // The inner scope ends the stream's life before the file is read back.
        _QRB::_FILE_STREAM stream;
        EXPECT_TRUE(stream.open(path.c_str(), _QRB::_FILE_STREAM::WRITE));
        EXPECT_TRUE(p.save(stream));
    }
    return qvtest::ReadBytes(path);
}

// The text expected for a damaged block at whatever depth. It names load() once, so a nested
// failure that added its own entry per level would not match.
const AnsiString kDefective("Defective parameter block. : in TParameter::load().");

// Size and version take 8 bytes and eight zero counts take 32, which makes 40. This is also the
// smallest block of version 4.
TEST(ParameterBlock, EmptySetIsFortyBytes) {
    TParameter p;
    EXPECT_EQ(p.StorageSize(), 40);
    EXPECT_EQ(p.GetBlockSize(), 40);
    EXPECT_EQ(BlockOf(p), qvtest::EmptyBlock().data);
}

// 8 bytes of header, 4 + 2 + 4 + 2 for count, identifier, length and the letters, and seven zero
// counts of 4 bytes: 8 + 12 + 28 = 48. The text carries no terminating zero.
TEST(ParameterBlock, SingleTextVersion4) {
    TParameter p;
    p.SetParameter(szTestMethod, "AB");
    Bytes expected;
    expected.I32(48).I32(4).I32(1).I16(1).I32(2).Text("AB");
    for (int i = 0; i < 7; ++i)
        expected.I32(0);
    EXPECT_EQ(BlockOf(p), expected.data);
}

// Integer identifiers start at 275, so iTabSelection, which is 374, is written as 99. The reader
// has to add the base of the section again. Size: 8 + 4 + 10 + 24 = 46.
TEST(ParameterBlock, IntegerIdentifierIsStoredAsItsOffset) {
    TParameter p;
    p.SetParameter(iTabSelection, 1);
    Bytes expected;
    expected.I32(46).I32(4).I32(0).I32(1).I16(99).I32(1);
    for (int i = 0; i < 6; ++i)
        expected.I32(0);
    EXPECT_EQ(BlockOf(p), expected.data);
}

// One value of every kind, written and the stored forms after it.
TEST(ParameterBlock, EveryKindByteExactWithWhatFollows) {
    TParameter nested;
    TParameter element1;
    element1.SetParameter(iTabSelection, 2);
    TParameter p;
    p.SetParameter(szTestMethod, "AB");
    p.SetParameter(iTabSelection, 1);
    p.SetParameter(dStartFreqMHz, 1.5);
    p.SetParameter(bAverageOn, true);
    p.SetParameter(tpSettings, nested);
    // Element 0 is empty and element 1 holds an integer, so swapped elements would change the
    // bytes.
    p.SetParameter(paNodes, TParameter(), 0);
    p.SetParameter(paNodes, element1, 1);
    p.SetParameter(xyzOutputPointsArray, TXYZArray());
    uint8_t blob[2] = {0x0A, 0xFF};
    p.SetParameter(vpaGraphSettings, 2, blob);

    Bytes block;
    // 85 is the 8-byte header plus the sections in order: 12 + 10 + 14 + 7 + 6 + 10 + 6 + 12. The
    // bodies of the nested set, the elements and the dataset are not counted in it.
    block.I32(85).I32(4);
    block.I32(1).I16(1).I32(2).Text("AB");        // texts
    block.I32(1).I16(99).I32(1);                  // integers
    block.I32(1).I16(0).F64(1.5);                 // doubles
    block.I32(1).I16(0).I8(1);                    // booleans
    block.I32(1).I16(2);                          // nested sets
    // An array entry is its identifier and the number of elements; here 2, so two blocks must
    // follow for it.
    block.I32(1).I16(3).I32(2);                   // parameter arrays
    block.I32(1).I16(1);                          // datasets
    block.I32(1).I16(1).I32(2).I8(0x0A).I8(0xFF); // blobs
    ASSERT_EQ(block.size(), 85u);
    EXPECT_EQ(BlockOf(p), block.data);

    Bytes element1Block;
    element1Block.I32(46).I32(4).I32(0).I32(1).I16(99).I32(2);
    for (int i = 0; i < 6; ++i)
        element1Block.I32(0);
    Bytes stored;
    stored.Append(block)
        .Append(qvtest::EmptyBlock())        // the nested set
        .Append(qvtest::EmptyBlock())        // element 0
        .Append(element1Block)               // element 1
        .Append(qvtest::EmptyArrayRecord()); // the dataset
    EXPECT_EQ(SavedBytes(p), stored.data);

    const LoadResult back = LoadFrom(stored);
    ASSERT_TRUE(back.ok);
    EXPECT_TRUE(back.dialogs.empty());
    EXPECT_EQ(back.set, p);
    // The load must consume exactly 85 + 40 + 40 + 46 + 6 = 217 bytes, or whatever comes next in a
    // file would be read from the wrong place.
    EXPECT_EQ(back.position, static_cast<long>(stored.size()));
    EXPECT_EQ(back.set.GetBlockSize(), 85);
}

// Version 3 already has the blob section but keeps text and blob lengths in two bytes. The size is
// written as 0 first and patched once the block is complete.
TEST(ParameterBlock, Version3UsesSixteenBitLengths) {
    Bytes v3;
    v3.I32(0).I32(3);
    v3.I32(1).I16(1).I16(3).Text("abc"); // text length in two bytes
    for (int i = 0; i < 6; ++i)
        v3.I32(0);
    v3.I32(1).I16(1).I16(2).I8(7).I8(8); // blob 2168, length in two bytes
    v3.Patch32(0, static_cast<int64_t>(v3.size()));
    const LoadResult r3 = LoadFrom(v3);
    ASSERT_TRUE(r3.ok);
    EXPECT_EQ(r3.set.GetSzParameter(szTestMethod), "abc");
    EXPECT_EQ(r3.set.GetVPSize(vpaGraphSettings), 2u);

    // The same content in version 4 takes four-byte lengths.
    Bytes v4;
    v4.I32(0).I32(4);
    v4.I32(1).I16(1).I32(3).Text("abc");
    for (int i = 0; i < 6; ++i)
        v4.I32(0);
    v4.I32(1).I16(1).I32(2).I8(7).I8(8);
    v4.Patch32(0, static_cast<int64_t>(v4.size()));
    // One text length and one blob length each grow by two bytes: 53 against 57.
    EXPECT_EQ(v4.size(), v3.size() + 4);
    const LoadResult r4 = LoadFrom(v4);
    ASSERT_TRUE(r4.ok);
    EXPECT_EQ(r4.set, r3.set);
    // What the writer makes of it is the version-4 block.
    TParameter again = r3.set;
    EXPECT_EQ(BlockOf(again), v4.data);
}

// Up to version 2 a block ends after the datasets, so it has seven sections. A reader that looked
// for an eighth would take the following bytes as a blob count.
TEST(ParameterBlock, Version2HasNoBlobSection) {
    Bytes v2;
    v2.I32(0).I32(2);
    v2.I32(1).I16(5).I16(1).Text("x"); // text 5
    // All identifiers of the section come first, then all values: 0 and 99 stand for 275 and 374,
    // with 11 and 12 as their values.
    v2.I32(2).I16(0).I16(99).I32(11).I32(12);
    for (int i = 0; i < 5; ++i)
        v2.I32(0);
    v2.Patch32(0, static_cast<int64_t>(v2.size()));
    // Bytes after the block belong to whatever follows it, not to a blob section.
    Bytes file;
    // These ten bytes look like a blob section with one entry, so reading on by mistake would move
    // the position past 53, the size of the block.
    file.Append(v2).I32(1).I16(1).I32(2);

    TParameter start;
    uint8_t blob[1] = {1};
    // A version 2 block cannot mention blobs, so this one disappears only if load() clears the set
    // before filling it.
    start.SetParameter(vpaGeneric, 1, blob);
    const LoadResult r = LoadFrom(file, start);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.position, static_cast<long>(v2.size()));
    EXPECT_EQ(r.set.GetSzParameter(5), "x");
    EXPECT_EQ(r.set.GetIParameter(275), 11);
    EXPECT_EQ(r.set.GetIParameter(374), 12);
    EXPECT_EQ(r.set.GetVPSize(vpaGeneric), 0u) << "the set is emptied first";
    std::vector<TDataAwareTypes> ids;
    r.set.GetValidEnums(ids);
    EXPECT_EQ(ids, (std::vector<TDataAwareTypes>{5, 275, 374}));
}

// Versions below 3 read with the same rules; no writer wrote a negative
// version, so such a block is damaged.
TEST(ParameterBlock, OldVersionsReadWithTheSameRules) {
    for (int version : {0, 1, -1}) {
        Bytes b;
        // One text with a two-byte length and six zero counts make the seven sections of an old
        // block.
        b.I32(0).I32(version).I32(1).I16(1).I16(1).Text("v");
        for (int i = 0; i < 6; ++i)
            b.I32(0);
        b.Patch32(0, static_cast<int64_t>(b.size()));
        const LoadResult r = LoadFrom(b);
        EXPECT_EQ(r.ok, version >= 0) << version;
        if (r.ok) {
            EXPECT_EQ(r.set.GetSzParameter(szTestMethod), "v") << version;
        }
    }
}

// The reader keeps duplicates as they are stored: it neither merges them nor refuses the block.
// The values 1 and 2 differ so that the lookup shows which entry wins.
TEST(ParameterBlock, IdentifiersARepeatedFileHoldsStandTwice) {
    Bytes b;
    b.I32(0).I32(4).I32(0);
    b.I32(2).I16(99).I16(99).I32(1).I32(2);
    for (int i = 0; i < 6; ++i)
        b.I32(0);
    b.Patch32(0, static_cast<int64_t>(b.size()));
    const LoadResult r = LoadFrom(b);
    ASSERT_TRUE(r.ok);
    std::vector<TDataAwareTypes> ids;
    r.set.GetValidEnums(ids);
    EXPECT_EQ(ids.size(), 2u);
    EXPECT_EQ(r.set.GetIParameter(iTabSelection), 1) << "lookups find the first";
}

TEST(ParameterBlock, NewerBlockVersionShowsOneDialog) {
    Bytes b = qvtest::EmptyBlock();
    // Offset 4 is the version field. The block is otherwise well formed, so the version alone
    // causes the refusal, with its own text instead of the defect text.
    b.Patch32(4, 5);
    const LoadResult r = LoadFrom(b);
    EXPECT_FALSE(r.ok);
    ASSERT_EQ(r.dialogs.size(), 1u);
    EXPECT_EQ(r.dialogs[0], AnsiString("Newer File Version.  This file format is not supported by "
                                       "this version of Quarvel. : in TParameter::load()."));
}

TEST(ParameterBlock, StoredFormsFollowInTheirOrder) {
    // Nested sets first, then the elements array by array, then datasets.
    TParameter n1, n2, a1, a2, b1;
    // The integers 1 to 5 mark the five sets in the order their blocks are expected in the file.
    n1.SetParameter(iTabSelection, 1);
    n2.SetParameter(iTabSelection, 2);
    a1.SetParameter(iTabSelection, 3);
    a2.SetParameter(iTabSelection, 4);
    b1.SetParameter(iTabSelection, 5);
    // Datasets come last, so their length does not shift the offsets used for the five blocks
    // below.
    TXYZArray d1;
    d1.push_back(1.0, 10.0);
    TXYZArray d2;
    d2.push_back(2.0);
    d2.push_back(3.0);

    TParameter p;
    p.SetParameter(tpSettings, n1);
    p.SetParameter(tpEquipment, n2);
    p.SetParameter(paNodes, a1, 0);
    p.SetParameter(paNodes, a2, 1);
    p.SetParameter(paRanges, b1, 0);
    p.SetParameter(xyzOutputPointsArray, d1);
    p.SetParameter(xyzFrequencyListMHz, d2);

    Bytes stored;
    stored.Append(SavedBytes(p));
    const LoadResult back = LoadFrom(stored);
    ASSERT_TRUE(back.ok);
    EXPECT_EQ(back.set, p);
    EXPECT_EQ(back.position, static_cast<long>(stored.size()));

    // The integers of the following blocks, in file order: each 46-byte block
    // holds its integer at offset 18.
    TParameter top = p;
    // StorageSize() counts the top block alone, so it is also the offset of the first block after
    // it.
    const std::size_t first = static_cast<std::size_t>(top.StorageSize());
    std::vector<int> order;
    for (std::size_t k = 0; k < 5; ++k) {
        // Offset 18 is the header (8), the text count (4), the integer count (4) and one
        // identifier (2). The lowest byte comes first, so a single byte is enough for values this
        // small.
        const std::size_t at = first + k * 46 + 18;
        order.push_back(stored.data[at]);
    }
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4, 5}));
}

// Each pass wraps the set so far into a new one, so the innermost set ends up exactly MaxNesting
// levels below the top and must still load.
TEST(ParameterBlock, DeepNestingWithinTheLimitLoads) {
    TParameter p;
    for (int level = 0; level < TParameter::MaxNesting; ++level) {
        TParameter outer;
        outer.SetParameter(tpSettings, p);
        p = std::move(outer);
    }
    const LoadResult r = LoadFrom(Bytes().Append(SavedBytes(p)));
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(r.dialogs.empty());
    EXPECT_EQ(r.set, p);
}

// Each defect gives one dialog at the failing level and a false load.
TEST(ParameterBlock, DefectiveBlocksFailCleanly) {
    struct Case {
        const char* what;
        Bytes bytes;
    };
    // Builds a version 4 block around a body and patches in its true size, so the defect lies in
    // the body and not in the size field.
    auto block = [](std::function<void(Bytes&)> body) {
        Bytes b;
        b.I32(0).I32(4);
        body(b);
        b.Patch32(0, static_cast<int64_t>(b.size()));
        return b;
    };
    auto zeros = [](Bytes& b, int n) {
        for (int i = 0; i < n; ++i)
            b.I32(0);
    };
    std::vector<Case> cases;
    cases.push_back({"size below 8", Bytes().I32(7).I32(4).I32(0)});
    cases.push_back({"negative size", Bytes().I32(-40).I32(4)});
    // The file has 40 bytes and the block claims 41.
    cases.push_back({"size past the file", Bytes().Append(qvtest::EmptyBlock()).Patch32(0, 41)});
    cases.push_back({"size field cut short", Bytes().I8(40).I8(0)});
    cases.push_back({"empty file", Bytes()});
    // The size leaves room for one count after the header. The file itself goes on for another
    // four bytes, so the limit has to be the block and not the file.
    cases.push_back({"sections past the block", Bytes().I32(12).I32(4).I32(0).I32(0)});
    cases.push_back({"negative text count", block([&](Bytes& b) {
                         b.I32(-1);
                         zeros(b, 7);
                     })});
    cases.push_back({"text count past the block", block([&](Bytes& b) {
                         b.I32(1000);
                         zeros(b, 7);
                     })});
    cases.push_back({"negative text length", block([&](Bytes& b) {
                         b.I32(1).I16(1).I32(-2);
                         zeros(b, 7);
                     })});
    cases.push_back({"text past the block", block([&](Bytes& b) {
                         b.I32(1).I16(1).I32(500).Text("AB");
                         zeros(b, 7);
                     })});
    cases.push_back({"negative blob length", block([&](Bytes& b) {
                         zeros(b, 7);
                         b.I32(1).I16(1).I32(-1);
                     })});
    cases.push_back({"blob past the block", block([&](Bytes& b) {
                         zeros(b, 7);
                         b.I32(1).I16(1).I32(3).I8(1);
                     })});
    cases.push_back({"negative element count", block([&](Bytes& b) {
                         zeros(b, 5);
                         b.I32(1).I16(3).I32(-1);
                         zeros(b, 2);
                     })});
    // This block is consistent in itself; the fault is that nothing follows it. The count must be
    // checked against the bytes left in the file, and so must the counts of the next two cases.
    cases.push_back({"element count the file cannot hold", block([&](Bytes& b) {
                         zeros(b, 5);
                         b.I32(1).I16(3).I32(0x7FFFFFFF);
                         zeros(b, 2);
                     })});
    cases.push_back({"nested sets the file cannot hold", block([&](Bytes& b) {
                         zeros(b, 4);
                         b.I32(3).I16(0).I16(1).I16(2);
                         zeros(b, 3);
                     })});
    cases.push_back({"datasets the file cannot hold", block([&](Bytes& b) {
                         zeros(b, 6);
                         b.I32(2).I16(0).I16(1);
                         zeros(b, 1);
                     })});
    // The set starts with content, so each defect is met by a load into a set already in use.
    // Exactly one dialog with the common text is expected.
    for (const Case& c : cases) {
        TParameter start;
        start.SetParameter(iTabSelection, 42);
        const LoadResult r = LoadFrom(c.bytes, start);
        EXPECT_FALSE(r.ok) << c.what;
        ASSERT_EQ(r.dialogs.size(), 1u) << c.what;
        EXPECT_EQ(r.dialogs[0], kDefective) << c.what;
    }
}

TEST(ParameterBlock, DefectInANestedSetShowsOneDialog) {
    // A block announcing one nested set whose own block is damaged.
    Bytes outer;
    outer.I32(0).I32(4);
    for (int i = 0; i < 4; ++i)
        outer.I32(0);
    // Stored identifier 2 is tpSettings, the one the final check looks for.
    outer.I32(1).I16(2);
    for (int i = 0; i < 3; ++i)
        outer.I32(0);
    outer.Patch32(0, static_cast<int64_t>(outer.size()));
    Bytes damaged = qvtest::EmptyBlock();
    // Offset 8 is the text count, the first field after size and version. The outer block stays
    // intact, so the failure arises one level down.
    damaged.Patch32(8, -5);
    const LoadResult r = LoadFrom(Bytes().Append(outer).Append(damaged));
    EXPECT_FALSE(r.ok);
    ASSERT_EQ(r.dialogs.size(), 1u);
    EXPECT_EQ(r.dialogs[0], kDefective);
    // What was read before the failure stays.
    std::vector<TDataAwareTypes> ids;
    r.set.GetValidEnums(ids);
    // The outer block was read in full before its nested set failed, so the identifier remains. A
    // false result therefore does not mean an empty set.
    EXPECT_EQ(ids, std::vector<TDataAwareTypes>{tpSettings});
}

TEST(ParameterBlock, NestingPastTheLimitIsADefectNotACrash) {
    // Every block announces one nested set, far deeper than allowed.
    Bytes level;
    level.I32(0).I32(4);
    for (int i = 0; i < 4; ++i)
        level.I32(0);
    level.I32(1).I16(2);
    for (int i = 0; i < 3; ++i)
        level.I32(0);
    level.Patch32(0, static_cast<int64_t>(level.size()));
    Bytes file;
    // Each level is 42 bytes and announces the next, so the reader finds valid data at every step
    // and has to stop by counting levels, not by running out of bytes.
    for (int i = 0; i < 2000; ++i)
        file.Append(level);
    const LoadResult r = LoadFrom(file);
    EXPECT_FALSE(r.ok);
    ASSERT_EQ(r.dialogs.size(), 1u);
    EXPECT_EQ(r.dialogs[0], kDefective);
}

// The block itself is sound, and the failure comes from the array record behind it, whose version
// is 3 where an empty array is written with 2.
TEST(ParameterBlock, ADatasetThatCannotBeReadEndsTheLoad) {
    Bytes b;
    b.I32(0).I32(4);
    for (int i = 0; i < 6; ++i)
        b.I32(0);
    b.I32(1).I16(1).I32(0);
    b.Patch32(0, static_cast<int64_t>(b.size()));
    // An array record of a newer version.
    b.I32(3).I16(0);
    const LoadResult r = LoadFrom(b);
    EXPECT_FALSE(r.ok);
    // Unlike a defective block, this failure shows no dialog from load(); the false result is the
    // only sign the caller gets.
    EXPECT_TRUE(r.dialogs.empty());
    std::vector<TDataAwareTypes> ids;
    r.set.GetValidEnums(ids);
    EXPECT_EQ(ids, std::vector<TDataAwareTypes>{xyzOutputPointsArray});
}

// BINToData() works on memory and returns the version it found, here 3. Being version 3, the block
// has a two-byte text length and eight sections.
TEST(ParameterBlock, BINToDataReadsABufferAndAnswersItsVersion) {
    Bytes b;
    b.I32(0).I32(3).I32(1).I16(1).I16(2).Text("hi");
    for (int i = 0; i < 7; ++i)
        b.I32(0);
    b.Patch32(0, static_cast<int64_t>(b.size()));
    TParameter p;
    EXPECT_EQ(p.BINToData(reinterpret_cast<char*>(b.data.data())), 3);
    EXPECT_EQ(p.GetSzParameter(szTestMethod), "hi");
    EXPECT_EQ(p.GetBlockSize(), static_cast<int>(b.size()));

    Bytes newer = qvtest::EmptyBlock();
    newer.Patch32(4, 9);
    // Called directly, BINToData() throws for a newer version instead of showing a dialog, so the
    // caller must catch the exception.
    try {
        p.BINToData(reinterpret_cast<char*>(newer.data.data()));
        ADD_FAILURE() << "a newer block must throw";
    } catch (TKZExceptions& e) {
        EXPECT_EQ(e.GetFirstStandardError(), TKZExceptions::ecNewerParameterVersion);
    }
}

} // namespace
