/*
 * Checks, with real files in a temporary folder, how TDataFile loads the two stored forms of a
 * measurement, the binary container and the XML document, and how WriteDataFile writes the binary
 * one. Tests get their input from WriteDataFile, from bytes put together by hand or from PrmxText,
 * load it, and compare result code, parameters, data array, file name and version read. The
 * fixture's recorders catch the error lists and messages of a load; they gather over a test, so
 * one that counts lists after several loads clears them in between.
 */
#include "BasePack/DataFile/DataFile.h"
#include "xml/DownloadLibrary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <filesystem>
#include <limits>

#include <dlfcn.h>
#include <unistd.h>

#include "DataFileTestSupport.h"
#include "tests/support/TestTrees.h"

namespace {

using namespace DAT;
using enum TKZExceptions::TExceptionCode;
using qvtest::Bytes;

// A leaf curve with the given Y values over X 0, 1, 2...
TXYZArray Curve(std::initializer_list<double> ys) {
    return xyztest::pushed::Curve(ys);
}

// A top level split by data-set flags: one sub-array per flag value.
TXYZArray SplitByDataSet(std::initializer_list<double> flags) {
    // The first Y value counts up from 1, so no two sub-arrays are equal and a test can tell which
    // one it was given. For the flags {1, 8} the curves have the Y values {1, 0.5} and {2, 0.5},
    // both over X 0 and 1.
    std::vector<TXYZArray> curves;
    double n = 1;
    for (std::size_t i = 0; i < flags.size(); ++i)
        curves.push_back(Curve({n++, 0.5}));
    // The DT_DataSetType given here marks the top axis as one of flags.
    // ArrayWithoutDataSetAxisIsNotSplit shows that the same numbers without it are not taken for
    // flags.
    return xyztest::described::Level(flags, curves, {DT_DataSetType});
}

// WriteGood stores this set in its files, so after a failed load the tests compare with it to show
// that the former parameters stayed. A test that needs a set to be told apart from it has to use
// other parameters or values.
TParameter SampleSet() {
    TParameter p;
    p.SetParameter(szTestMethod, "Return Loss");
    p.SetParameter(dStartFreqMHz, 800.0);
    return p;
}

// Runs f and gives the text of the TKZExceptions it throws. An exception of another type passes
// through to the test framework, and a call that throws nothing gives a text of its own, so the
// comparison fails with a readable cause.
std::string AnsiMessage(const std::function<void()>& f) {
    try {
        f();
    } catch (TKZExceptions& e) {
        return e.GetErrorMessage().std_str();
    }
    return "(nothing thrown)";
}

// The framework builds a new fixture for each test, so a name such as good.dat used in several
// tests stands for a different file in each, and the recorders start out new.
class DataFileTest : public ::testing::Test {
protected:
    // Stores raw bytes, for files that WriteDataFile would not produce. The check is an EXPECT
    // because the ASSERT macros return without a value and so do not compile in a function that
    // returns a string.
    std::string Write(const std::string& name, const Bytes& bytes) {
        const std::string path = dir.File(name);
        EXPECT_TRUE(qvtest::WriteFile(path, bytes.data));
        return path;
    }
    // Stores data with the parameters of SampleSet through the writer under test and returns the
    // full path, which is also the name the object must report once the file is loaded.
    std::string WriteGood(const std::string& name, const TXYZArray& data) {
        const std::string path = dir.File(name);
        EXPECT_TRUE(WriteDataFile(path.c_str(), SampleSet(), data));
        return path;
    }
    qvtest::TempFolder dir;
    qvtest::DialogRecorder dialogs;
    qvtest::MessageRecorder messages;
};

// Pins the start of the file as bytes before reading it back, since a writer and a reader that
// were changed in the same way would still agree with each other.
TEST_F(DataFileTest, WrittenFileLoadsBack) {
    const TXYZArray data = SplitByDataSet({1, 8});
    const std::string path = WriteGood("good.dat", data);

    const std::vector<uint8_t> bytes = qvtest::ReadBytes(path);
    // The header takes 56 bytes, 52 for the text and 4 for the version. The ASSERT stops the test
    // here when the file is shorter, before bytes[52] is read below.
    ASSERT_GT(bytes.size(), 56u);
    // The string is built up to the first zero byte, so this also shows that the text is
    // terminated inside its field.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data())), "Quarvel Data File");
    // The version starts right after the text field with its low byte first, so version 5 has the
    // 5 at offset 52.
    EXPECT_EQ(bytes[52], 5);

    TDataFile file;
    EXPECT_EQ(file.GetFileName(), AnsiString());
    EXPECT_EQ(file.Load(path.c_str(), true), 0);
    EXPECT_EQ(file.GetFileName(), AnsiString(path));
    EXPECT_EQ(file.GetVersionRead(), 5);
    EXPECT_EQ(file.GetParameters(), SampleSet());
    EXPECT_EQ(file.GetDataArray(DST_WholeArray), data);
    EXPECT_TRUE(dialogs.lists.empty());
    EXPECT_TRUE(messages.shown.empty());
}

// Takes a load through its stages, which are opening, header, version, parameter block and array,
// and ends it at each of them. The result code names the stage that failed.
TEST_F(DataFileTest, EveryLoadResultCode) {
    const Bytes block = qvtest::EmptyBlock();
    const Bytes array = qvtest::EmptyArrayRecord();
    struct Case {
        const char* name;
        Bytes bytes;
        int code;
        // The number of error lists the load puts up. In the binary form a parameter block that
        // fails gives one, while header, version and array failures give none.
        std::size_t dialogs;
    };
    // The 52 letters fill the text field to its end and leave no room for a zero byte. What
    // follows is in order, so the missing terminator is the one thing that can cause the refusal.
    Bytes noNul;
    noNul.Text(std::string(52, 'Q')).I32(5).Append(block).Append(array);
    Bytes noVersion = qvtest::ContainerHeader();
    // 54 bytes are the whole text field and two of the four version bytes, so the text can be
    // recognised but the version cannot be read.
    noVersion.data.resize(54); // the version field breaks off
    Bytes badBlock = qvtest::ContainerHeader();
    badBlock.Append(Bytes().I32(4).I32(4));
    // The version of a block is the word at offset 4. Version 4 is the current one, as the cases
    // of VersionsBelowZeroAreRefused show, so 5 is one too new. The array after it is whole, which
    // leaves the version as the cause.
    Bytes newerBlock = qvtest::ContainerHeader();
    newerBlock.Append(Bytes(block).Patch32(4, 5)).Append(array);
    // An array record begins with its version as 32 bits and its type as 16 bits. Version 2 is
    // read elsewhere in these tests, so 3 is one too new.
    Bytes newerArray = qvtest::ContainerHeader();
    newerArray.Append(block).I32(3).I16(0);
    Bytes cutArray = qvtest::ContainerHeader();
    cutArray.Append(block).I32(2).I16(1).I16(0); // the X block breaks off

    // The header text is compared as a whole: two texts are accepted, yet one of them with " 2"
    // added is refused. Bytes after the array do no harm. The version 6 file has no array, and
    // still the result is the newer version and not a read error, because the version is judged
    // before the rest is read.
    const Case cases[] = {
        {"good.dat", Bytes(qvtest::ContainerHeader()).Append(block).Append(array), 0, 0},
        {"bytes-after-array.dat",
         Bytes(qvtest::ContainerHeader())
             .Append(block)
             .Append(array)
             .Text("stored files may "
                   "carry more"),
         0, 0},
        {"second-header.dat",
         Bytes(qvtest::ContainerHeader("Quarvel Binary Data File")).Append(block).Append(array), 0,
         0},
        {"other-kind.dat", Bytes().Text(std::string(60, 'x')), ecUnsupportedFileType, 0},
        {"other-header.dat",
         Bytes(qvtest::ContainerHeader("Quarvel Data File 2")).Append(block).Append(array),
         ecUnsupportedFileType, 0},
        {"no-nul.dat", noNul, ecUnsupportedFileType, 0},
        {"short.dat", Bytes().Text("Quarvel Data File"), ecFileReadError, 0},
        {"no-version.dat", noVersion, ecFileReadError, 0},
        {"version6.dat", Bytes(qvtest::ContainerHeader("Quarvel Data File", 6)).Append(block),
         ecNewerFileVersion, 0},
        {"bad-block.dat", badBlock, ecParameterReadError, 1},
        {"newer-block.dat", newerBlock, ecParameterReadError, 1},
        {"no-block.dat", qvtest::ContainerHeader(), ecParameterReadError, 1},
        {"newer-array.dat", newerArray, ecDatasetReadError, 0},
        {"cut-array.dat", cutArray, ecDatasetReadError, 0},
        {"no-array.dat", Bytes(qvtest::ContainerHeader()).Append(block), ecDatasetReadError, 0},
    };
    for (const Case& c : cases) {
        const std::string path = Write(c.name, c.bytes);
        dialogs.lists.clear();
        // A new object for each case has no file name yet, so after a failure the name must still
        // be empty.
        TDataFile file;
        EXPECT_EQ(file.Load(path.c_str(), true), c.code) << c.name;
        EXPECT_EQ(dialogs.lists.size(), c.dialogs) << c.name;
        EXPECT_EQ(file.GetFileName(), AnsiString(c.code == 0 ? path.c_str() : "")) << c.name;
    }

    TDataFile file;
    EXPECT_EQ(file.Load(dir.File("missing.dat").c_str(), true), ecFileOpenError);
    EXPECT_EQ(file.Load(dir.Path().c_str(), true), ecFileOpenError) << "a folder is no file";
    EXPECT_TRUE(messages.shown.empty());
}

// Version fields are signed. Zero and older versions are read, and a negative number must not pass
// as an old version: in the container it counts as newer, in the block it makes the parameters
// unreadable.
TEST_F(DataFileTest, VersionsBelowZeroAreRefused) {
    struct Case {
        const char* name;
        int32_t container;
        int32_t block;
        int code;
    };
    const Case cases[] = {
        {"current", 5, 4, 0},
        {"older container", 4, 4, 0},
        {"container 0", 0, 4, 0},
        {"block 0", 5, 0, 0},
        {"container -1", -1, 4, ecNewerFileVersion},
        {"lowest container", INT32_MIN, 4, ecNewerFileVersion},
        {"block -1", 5, -1, ecParameterReadError},
    };
    for (const Case& c : cases) {
        Bytes b = qvtest::ContainerHeader("Quarvel Data File", c.container);
        // The block's version is replaced at offset 4 and the rest of the file is left valid, so
        // only the two version numbers differ between the cases.
        b.Append(Bytes(qvtest::EmptyBlock()).Patch32(4, c.block))
            .Append(qvtest::EmptyArrayRecord());
        TDataFile file;
        EXPECT_EQ(file.Load(Write("v.dat", b).c_str(), true), c.code) << c.name;
        // The object reports the container's version and not the block's. After a refused load it
        // reports 0 like a new object, so the container 0 case is told from a failure by its
        // result code alone.
        EXPECT_EQ(file.GetVersionRead(), c.code == 0 ? c.container : 0) << c.name;
    }
}

// A ".PRMX" document holding the set and, when given, a root "XYZ" element.
std::string PrmxText(const std::string& frameContent, const std::string& xyz = "") {
    // The frame information has a Size of 0 and so lists no Type elements. Tests that need such
    // elements write the whole document themselves. The array stands beside the frame, directly
    // under the document element.
    return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<Quarvel><Frame><FrameInfo>"
           "<Location>0</Location><Index>0</Index><Size>0</Size></FrameInfo>" +
           frameContent + "</Frame>" + xyz + "</Quarvel>\n";
}

// Type 3 is the X bit 1 and the Y bit 2, so both axes must be present. The array is the single
// point (1, 2).
const std::string kLeafXyz = "<XYZ><Version>2</Version><Type>3</Type><X><Size>1</Size>"
                             "<Value>1</Value></X><Y><Size>1</Size><Value>2</Value></Y></XYZ>";

// A load replaces parameters, data, file name and version read, whichever
// form the file before it had.
TEST_F(DataFileTest, ALoadReplacesWhatTheObjectHeld) {
    const std::string binary = WriteGood("good.dat", SplitByDataSet({8}));
    const std::string prmx = dir.File("good.prmx");
    EXPECT_TRUE(qvtest::WriteFile(
        prmx, PrmxText("<iTabSelection Type=\"3\" Code=\"99\">2</iTabSelection>", kLeafXyz)));
    TParameter prmxSet;
    // The same value that the document gives as iTabSelection, set through the interface, so the
    // comparison does not lean on a second load.
    prmxSet.SetParameter(iTabSelection, 2);
    TXYZArray prmxData;
    prmxData.push_back(1.0, 2.0);

    TDataFile file;
    ASSERT_EQ(file.Load(prmx.c_str(), true), 0);
    // A load that added to the old contents would show here, as the array would then hold the
    // point (1, 2) twice.
    ASSERT_EQ(file.Load(prmx.c_str(), true), 0) << "the same file a second time";
    EXPECT_EQ(file.GetParameters(), prmxSet);
    EXPECT_EQ(file.GetDataArray(DST_WholeArray), prmxData);

    ASSERT_EQ(file.Load(binary.c_str(), true), 0);
    EXPECT_EQ(file.GetParameters(), SampleSet());
    // Version 5 is checked here so that the 0 expected after the next XML load proves a reset and
    // not a value that was never set.
    EXPECT_EQ(file.GetVersionRead(), 5);

    ASSERT_EQ(file.Load(prmx.c_str(), true), 0) << "an XML file after a binary one";
    EXPECT_EQ(file.GetParameters(), prmxSet);
    EXPECT_EQ(file.GetDataArray(DST_WholeArray), prmxData);
    EXPECT_EQ(file.GetFileName(), AnsiString(prmx));
    EXPECT_EQ(file.GetVersionRead(), 0) << "the XML form has no version";

    // Without its data the XML form leaves no array of the former file.
    ASSERT_EQ(file.Load(binary.c_str(), true), 0);
    // The binary file loaded just before leaves an array in the object, so an empty array
    // afterwards can only come from this load.
    ASSERT_EQ(file.Load(prmx.c_str(), false), 0);
    EXPECT_EQ(file.GetDataArray(DST_WholeArray), TXYZArray());
}

// Opening files of either form never loads the download library: the
// library is loaded only when a download is asked for, which no data file
// does, so a program that only opens files neither maps it nor pays for it.
TEST_F(DataFileTest, OpeningFilesLoadsNoDownloadLibrary) {
    const std::string binary = WriteGood("good.dat", SplitByDataSet({8}));
    const std::string prmx = dir.File("good.prmx");
    EXPECT_TRUE(qvtest::WriteFile(
        prmx, PrmxText("<iTabSelection Type=\"3\" Code=\"99\">2</iTabSelection>", kLeafXyz)));
    TDataFile file;
    ASSERT_EQ(file.Load(binary.c_str(), true), 0);
    ASSERT_EQ(file.Load(prmx.c_str(), true), 0);
    // Both forms have been read by now and the point is there, so the check below does not pass
    // merely because nothing was loaded.
    EXPECT_EQ(file.GetDataArray(DST_WholeArray).size(), 1u);
    const std::string library = xmldownload::LibraryName();
    EXPECT_FALSE(library.empty());
    // RTLD_NOLOAD makes dlopen give a handle only if the library is already in the process and
    // never load it. Without that flag the question itself would bring the library in and the test
    // would fail each time.
    void* loaded = dlopen(library.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    EXPECT_EQ(loaded, nullptr) << library;
    // A handle got this way still counts as a reference to the library, so it is given back even
    // though the test has already failed.
    if (loaded)
        dlclose(loaded);
}

// A type word may carry bits beside the four axis bits; a data file keeps
// them in the data array and in a dataset of its parameters, in both forms,
// and writes them back as it found them.
constexpr unsigned short kNoAxisBit = 0x100;

// Fetches the one dataset parameter that the type bit tests store. The result is a copy, so it can
// be kept when the file object loads something else.
TXYZArray DatasetOf(const TDataFile& file) {
    TXYZArray dataset;
    file.GetParameters().GetParameter(xyzFrequencyListMHz, dataset);
    return dataset;
}

// Sets the extra bit on the top level, on the second of two children and on a dataset among the
// parameters. The first child stays without it, so a reader that spread the bit over a whole
// level, or took it from the parent, would be caught.
TEST_F(DataFileTest, TypeBitsWithoutAnAxisLoadFromTheBinaryFormAndAreWrittenBack) {
    TXYZArray data = SplitByDataSet({1, 8});
    data.SetArrayType(data.GetArrayType() | kNoAxisBit);
    // The bit is added to the type the array already has. Setting it alone would clear the axis
    // bits, which say what axes the array has.
    data.Z[1].SetArrayType(data.Z[1].GetArrayType() | kNoAxisBit);
    TXYZArray dataset = Curve({4, 5});
    dataset.SetArrayType(dataset.GetArrayType() | kNoAxisBit);
    TParameter parameters = SampleSet();
    parameters.SetParameter(xyzFrequencyListMHz, dataset);
    const std::string path = dir.File("bit.dat");
    ASSERT_TRUE(WriteDataFile(path.c_str(), parameters, data));

    TDataFile file;
    ASSERT_EQ(file.Load(path.c_str(), true), 0);
    const TXYZArray& loaded = file.GetDataArray(DST_WholeArray);
    EXPECT_EQ(loaded, data);
    EXPECT_EQ(loaded.GetArrayType(), XYZ_X_AXIS | XYZ_Z_AXIS | kNoAxisBit);
    EXPECT_EQ(loaded.Z[0].GetArrayType(), XYZ_X_AXIS | XYZ_Y_AXIS);
    EXPECT_EQ(loaded.Z[1].GetArrayType(), XYZ_X_AXIS | XYZ_Y_AXIS | kNoAxisBit);
    EXPECT_EQ(DatasetOf(file).GetArrayType(), XYZ_X_AXIS | XYZ_Y_AXIS | kNoAxisBit);
    EXPECT_EQ(file.GetParameters(), parameters);
    EXPECT_TRUE(dialogs.lists.empty());

    // What was loaded is written again as the very same bytes.
    const std::string again = dir.File("again.dat");
    ASSERT_TRUE(WriteDataFile(again.c_str(), file.GetParameters(), loaded));
    // Comparing bytes finds differences that the comparison of arrays and sets might pass over,
    // such as another order of fields or another type word.
    EXPECT_EQ(qvtest::ReadBytes(again), qvtest::ReadBytes(path));
}

// The same element is used twice, inside DATA as a parameter and under the document element as the
// data array, because the two are reached by different ways through the reader. Both must come out
// with type 259, which is 256 + 2 + 1.
TEST_F(DataFileTest, TypeBitsWithoutAnAxisLoadFromTheXmlFormAndAreWrittenBack) {
    // Type 259 is X and Y with the bit 0x100.
    const std::string xyz = "<XYZ><Version>2</Version><Type>259</Type><X><Size>2</Size>"
                            "<Value>1</Value><Value>2</Value></X><Y><Size>2</Size>"
                            "<Value>10</Value><Value>20</Value></Y></XYZ>";
    const std::string path = dir.File("bit.prmx");
    ASSERT_TRUE(qvtest::WriteFile(path, PrmxText("<DATA><Type>0</Type>" + xyz + "</DATA>", xyz)));

    TDataFile file;
    ASSERT_EQ(file.Load(path.c_str(), true), 0);
    EXPECT_TRUE(dialogs.lists.empty());
    TXYZArray expected = xyztest::pushed::Curve({1, 2}, {10, 20});
    expected.SetArrayType(XYZ_X_AXIS | XYZ_Y_AXIS | kNoAxisBit);
    EXPECT_EQ(file.GetDataArray(DST_WholeArray), expected);
    EXPECT_EQ(file.GetDataArray(DST_WholeArray).GetArrayType(), 259);
    EXPECT_EQ(DatasetOf(file), expected);

    // The parameters through their XML writer, the data through the
    // binary one: both keep the bit.
    const std::string parameters = dir.File("again.prmx");
    // SaveXML is a member of the parameter set and writes no data array, so the file read back
    // from it is checked for the dataset alone.
    ASSERT_TRUE(file.GetParameters().SaveXML(parameters.c_str()));
    const std::string binary = dir.File("again.dat");
    ASSERT_TRUE(
        WriteDataFile(binary.c_str(), file.GetParameters(), file.GetDataArray(DST_WholeArray)));
    TDataFile fromXml;
    ASSERT_EQ(fromXml.Load(parameters.c_str(), true), 0);
    EXPECT_EQ(DatasetOf(fromXml), expected);
    TDataFile fromBinary;
    ASSERT_EQ(fromBinary.Load(binary.c_str(), true), 0);
    EXPECT_EQ(fromBinary.GetDataArray(DST_WholeArray), expected);
    EXPECT_EQ(DatasetOf(fromBinary), expected);
}

// A load that fails, in either form and with any result, leaves parameters,
// data, file name and version read exactly as they were.
TEST_F(DataFileTest, FailedLoadChangesNothing) {
    const TXYZArray data = SplitByDataSet({8});
    const std::string good = WriteGood("good.dat", data);

    TParameter other;
    other.SetParameter(szTestMethod, "Other");
    // StorageSize gives the number of bytes DataToBIN will write, so the buffer must have that
    // size before the call.
    std::vector<uint8_t> otherBlock(static_cast<std::size_t>(other.StorageSize()));
    other.DataToBIN(reinterpret_cast<char*>(otherBlock.data()), 4);
    // A nested set announced but cut off: the block reads, its follower not.
    TParameter withNested;
    withNested.SetParameter(szTestMethod, "Nested");
    withNested.SetParameter(tpSettings, TParameter());
    std::vector<uint8_t> nestedBlock(static_cast<std::size_t>(withNested.StorageSize()));
    withNested.DataToBIN(reinterpret_cast<char*>(nestedBlock.data()), 4);

    struct Case {
        const char* name;
        std::string file;
        std::string text; // the XML form's text, when binary is empty
        Bytes binary;
        int code;
    };
    // The cases fail at different depths. In several of them a good value comes first, such as
    // "Other" or "new", and the failure later, so a loader that stored values in the object as it
    // read them would leave that value behind.
    const Case cases[] = {
        {"array missing", "a.dat", "", Bytes(qvtest::ContainerHeader()).Append(otherBlock),
         ecDatasetReadError},
        {"nested set missing", "b.dat", "", Bytes(qvtest::ContainerHeader()).Append(nestedBlock),
         ecParameterReadError},
        {"newer container", "c.dat", "",
         Bytes(qvtest::ContainerHeader("Quarvel Data File", 6)).Append(otherBlock),
         ecNewerFileVersion},
        {"negative container", "d.dat", "",
         Bytes(qvtest::ContainerHeader("Quarvel Data File", -1)).Append(otherBlock),
         ecNewerFileVersion},
        {"other kind", "e.dat", "", Bytes().Text(std::string(60, 'x')), ecUnsupportedFileType},
        {"short", "f.dat", "", Bytes().Text("Quarvel"), ecFileReadError},
        {"XML syntax", "g.prmx", "<Quarvel><Frame>", Bytes(), ecParameterReadError},
        {"XML parameter", "h.prmx",
         PrmxText("<szTestMethod Type=\"2\" Code=\"0\">new</szTestMethod>"
                  "<iYAxisWidth Type=\"3\" Code=\"91\">x</iYAxisWidth>"),
         Bytes(), ecParameterReadError},
        {"XML array", "i.prmx",
         PrmxText("<szTestMethod Type=\"2\" Code=\"0\">new</szTestMethod>",
                  "<XYZ><Version>2</Version><Type>1</Type></XYZ>"),
         Bytes(), ecDatasetReadError},
    };
    for (const Case& c : cases) {
        // The object first loads a good file in each case, so there is a set, an array, a name and
        // a version that a failed load could damage.
        TDataFile file;
        ASSERT_EQ(file.Load(good.c_str(), true), 0);
        const std::string path = dir.File(c.file);
        if (c.binary.size() != 0)
            EXPECT_TRUE(qvtest::WriteFile(path, c.binary.data));
        else
            EXPECT_TRUE(qvtest::WriteFile(path, c.text));
        EXPECT_EQ(file.Load(path.c_str(), true), c.code) << c.name;
        EXPECT_EQ(file.GetParameters(), SampleSet()) << c.name;
        EXPECT_EQ(file.GetDataArray(DST_WholeArray), data) << c.name;
        EXPECT_EQ(file.GetFileName(), AnsiString(good)) << c.name;
        EXPECT_EQ(file.GetVersionRead(), 5) << c.name;
    }
    // Nothing is read at all here, and the extension picks the form before the file is opened, so
    // both ways of opening need their own check.
    for (const char* missing : {"missing.dat", "missing.prmx"}) {
        TDataFile file;
        ASSERT_EQ(file.Load(good.c_str(), true), 0);
        EXPECT_EQ(file.Load(dir.File(missing).c_str(), true), ecFileOpenError) << missing;
        EXPECT_EQ(file.GetParameters(), SampleSet()) << missing;
        EXPECT_EQ(file.GetFileName(), AnsiString(good)) << missing;
    }
}

// A file cut anywhere, on disk as a user's half-copied file would be: the
// reader looks ahead, goes back and takes its fields from the stream's buffer,
// yet every cut fails with a read code and the object keeps the file it held.
TEST_F(DataFileTest, EveryCutOfAFileFailsToLoadAndChangesNothing) {
    TParameter parameters = SampleSet();
    // A nested set after the block; children on equal X axes, which share one,
    // and one on its own.
    parameters.SetParameter(tpSettings, SampleSet());
    // The three curves all lie on X 0 and 1. Changing the last X value of the third to 7.5 leaves
    // two children with equal axes and one that differs.
    TXYZArray data = SplitByDataSet({1, 8, 16});
    data.Z[2].X[1] = 7.5;
    const std::string whole = dir.File("whole.dat");
    ASSERT_TRUE(WriteDataFile(whole.c_str(), parameters, data));
    const std::vector<uint8_t> bytes = qvtest::ReadBytes(whole);
    const TXYZArray held = SplitByDataSet({8});
    const std::string good = WriteGood("good.dat", held);
    const std::string cut = dir.File("cut.dat");

    // The whole file is loaded once to prove that it is valid and gives back the data. Then
    // good.dat becomes the state that has to outlast each cut, in the same object, so anything a
    // failed load left behind would also show in the later rounds.
    TDataFile file;
    ASSERT_EQ(file.Load(whole.c_str(), true), 0);
    ASSERT_EQ(file.GetDataArray(DST_WholeArray), data);
    ASSERT_EQ(file.Load(good.c_str(), true), 0);
    // Lengths run from the empty file to one byte short of the whole. The full length is left out
    // because that file loads.
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        SCOPED_TRACE(length);
        ASSERT_TRUE(
            qvtest::WriteFile(cut, std::vector<uint8_t>(bytes.begin(), bytes.begin() + length)));
        const int code = file.Load(cut.c_str(), true);
        // Which of the three codes is right depends on where the cut falls: below 56 bytes the
        // header is incomplete, after that the parameters or the array are. The test does not tie
        // a code to a length, so it needs no knowledge of the block sizes.
        EXPECT_TRUE(code == ecFileReadError || code == ecParameterReadError ||
                    code == ecDatasetReadError)
            << code;
        EXPECT_EQ(file.GetParameters(), SampleSet());
        EXPECT_EQ(file.GetDataArray(DST_WholeArray), held);
        EXPECT_EQ(file.GetFileName(), AnsiString(good));
        EXPECT_EQ(file.GetVersionRead(), 5);
    }
    EXPECT_TRUE(messages.shown.empty());
}

// A measurement of hundreds of curves on one phi axis, megabytes more than
// the stream buffers, loads back value for value with every curve of a level
// on its first one's X axis; cut anywhere, it fails and changes nothing.
TEST_F(DataFileTest, MeasurementOfRepeatedCurvesLoadsBackAndFailsWhenCut) {
    // Two levels above the curves: 2 polarisations of 121 theta values with 361 phi values each,
    // which makes 242 curves and 87,362 points.
    TXYZArray polarisations;
    for (int p = 0; p < 2; ++p) {
        TXYZArray thetas;
        for (int theta = 0; theta <= 120; ++theta) {
            // The real part depends on all three counters, so curves put in the wrong place are
            // noticed. For theta 120, phi 360 and p 1 it is 0.001 * 120 * 360 + 1 = 44.2, and the
            // imaginary part is 180.
            TXYZArray curve(XYZ_X_AXIS | XYZ_C_AXIS);
            for (int phi = 0; phi <= 360; ++phi)
                curve.push_back(phi, std::complex<double>(0.001 * theta * phi + p, 0.5 * phi));
            // The axis descriptions are set after the points and on each curve, and they are part
            // of what must come back. All phi axes get the same one, so the X axes of a level are
            // equal in values and in description.
            curve.X.SetAxisInfo(DT_PhiAngle, UT_Degree, UM_None, 0);
            curve.C.SetAxisInfo(DT_ElectricField, UT_VoltPerMeter, UM_Micro, AF_Decibel);
            thetas.push_back(theta, curve);
        }
        polarisations.push_back(p, thetas);
    }
    const std::string whole = WriteGood("sphere.dat", polarisations);
    TDataFile file;
    ASSERT_EQ(file.Load(whole.c_str(), true), 0);
    const TXYZArray& data = file.GetDataArray(DST_WholeArray);
    EXPECT_EQ(data, polarisations);
    // Equal values are not enough here: each curve's X axis must be the same as that of the first
    // curve in its level. Axes of different polarisations are not compared.
    for (unsigned int p = 0; p < data.size(); ++p)
        for (unsigned int theta = 1; theta < data.Z[p].size(); ++theta)
            ASSERT_TRUE(data.Z[p].Z[theta].X.IsSameAs(data.Z[p].Z[0].X)) << p << ", " << theta;

    const std::vector<uint8_t> bytes = qvtest::ReadBytes(whole);
    const TXYZArray held = SplitByDataSet({8});
    const std::string good = WriteGood("good.dat", held);
    const std::string cut = dir.File("cut.dat");
    // This load replaces the large array. The reference taken above may refer to the array inside
    // the object, so it is not used from here on.
    ASSERT_EQ(file.Load(good.c_str(), true), 0);
    // The parameter set is tiny beside the curves, so all three cuts fall inside the array and one
    // result code is right for them. The last one lacks a single byte.
    for (std::size_t length : {bytes.size() / 3, bytes.size() / 2 + 7, bytes.size() - 1}) {
        SCOPED_TRACE(length);
        ASSERT_TRUE(
            qvtest::WriteFile(cut, std::vector<uint8_t>(bytes.begin(), bytes.begin() + length)));
        EXPECT_EQ(file.Load(cut.c_str(), true), ecDatasetReadError);
        EXPECT_EQ(file.GetDataArray(DST_WholeArray), held);
        EXPECT_EQ(file.GetFileName(), AnsiString(good));
    }
}

// The code and the dialog tell why an XML file was given up: the parser's
// message and line, or the array reader's defect, under the file's name.
TEST_F(DataFileTest, XmlFailuresTellTheirCause) {
    const std::string broken = dir.File("broken.prmx");
    // The Frame element is still open when the document element is closed on the fourth line, and
    // that is the line the parser has to report.
    EXPECT_TRUE(
        qvtest::WriteFile(broken, "<?xml version=\"1.0\"?>\n<Quarvel>\n<Frame>\n</Quarvel>\n"));
    TDataFile file;
    EXPECT_EQ(file.Load(broken.c_str(), true), ecParameterReadError);
    ASSERT_EQ(dialogs.lists.size(), 1u);
    const std::string list = dialogs.lists[0].std_str();
    EXPECT_NE(list.find("(line 4)"), std::string::npos) << list;
    EXPECT_EQ(dialogs.messages[0], AnsiString("Error reading parameters from the file " + broken));

    // Only the lists are cleared, so that index 0 means the next failure. The recorded messages go
    // on growing, and messages[0] stays the one of the first load.
    dialogs.lists.clear();
    const std::string badArray = dir.File("array.prmx");
    EXPECT_TRUE(
        qvtest::WriteFile(badArray, PrmxText("", "<XYZ><Version>2</Version><Type>1</Type></XYZ>")));
    // Type 1 promises an X axis and the element has none. The defect stands in front and the
    // sentence with the file's name after it, both in one list entry.
    EXPECT_EQ(file.Load(badArray.c_str(), true), ecDatasetReadError);
    ASSERT_EQ(dialogs.lists.size(), 1u);
    EXPECT_EQ(
        dialogs.lists[0],
        AnsiString("XYZ element missing X axis : Error reading dataset from the file " + badArray));

    // A number that does not convert is the array's defect too.
    dialogs.lists.clear();
    EXPECT_TRUE(qvtest::WriteFile(badArray,
                                  PrmxText("", "<XYZ><Version>two</Version><Type>1</Type></XYZ>")));
    EXPECT_EQ(file.Load(badArray.c_str(), true), ecDatasetReadError);
    EXPECT_EQ(dialogs.lists.size(), 1u);
    // Without data asked for, the array is not read at all.
    EXPECT_EQ(file.Load(badArray.c_str(), false), 0);

    // A file that exists but cannot be opened is ecFileOpenError, as for the
    // binary form.
    if (::geteuid() != 0) {
        // The test is skipped for root because root may open a file whatever its permissions say.
        // Taking all permissions from the file does not keep the folder from being emptied, as
        // deleting depends on the rights of the folder.
        const std::string locked = dir.File("locked.prmx");
        EXPECT_TRUE(qvtest::WriteFile(locked, PrmxText("")));
        std::filesystem::permissions(locked, std::filesystem::perms::none);
        EXPECT_EQ(file.Load(locked.c_str(), true), ecFileOpenError);
    }
}

// Opening a data file reads that file alone: a document type naming another
// local file as its external subset, as an external entity or as an
// external parameter entity brings none of its text into the parameters;
// the references stay as written, as undeclared ones do.
TEST_F(DataFileTest, XmlFormReadsNoOtherFile) {
    // If any of the three files were read, this text would take the place of a reference and the
    // comparisons below would fail.
    const std::string secret = "SECRET-TEXT-OF-ANOTHER-FILE";
    const std::string text = dir.File("secret.txt");
    const std::string subset = dir.File("subset.dtd");
    const std::string declarations = dir.File("declarations.ent");
    EXPECT_TRUE(qvtest::WriteFile(text, secret));
    EXPECT_TRUE(qvtest::WriteFile(subset, "<!ENTITY fromSubset \"" + secret + "\">"));
    EXPECT_TRUE(qvtest::WriteFile(declarations, "<!ENTITY fromEntity \"" + secret + "\">"));
    const std::string prmx = dir.File("external.prmx");
    // The entity secret is declared in the document itself but points at a file. The names
    // fromSubset and fromEntity are declared only inside the other files, so they can be resolved
    // only by a parser that opens those.
    EXPECT_TRUE(qvtest::WriteFile(
        prmx, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<!DOCTYPE Quarvel SYSTEM \"" +
                  subset + "\" [<!ENTITY secret SYSTEM \"" + text +
                  "\"><!ENTITY % declarations SYSTEM \"" + declarations +
                  "\">%declarations;]>\n<Quarvel><Frame><FrameInfo><Location>0</Location>"
                  "<Index>0</Index><Size>0</Size></FrameInfo>"
                  "<szTestMethod Type=\"2\" Code=\"0\">&secret;</szTestMethod>"
                  "<szAnalyzerType Type=\"2\" Code=\"1\">&fromSubset;&fromEntity;</szAnalyzerType>"
                  "</Frame></Quarvel>\n"));

    TDataFile file;
    ASSERT_EQ(file.Load(prmx.c_str(), true), 0);
    EXPECT_TRUE(dialogs.lists.empty());
    const TParameter& set = file.GetParameters();
    EXPECT_EQ(set.GetSzParameter(szTestMethod), "&secret;");
    EXPECT_EQ(set.GetSzParameter(szAnalyzerType), "&fromSubset;&fromEntity;");
    std::vector<TDataAwareTypes> ids;
    set.GetValidEnums(ids);
    // The two parameters written in the frame are the only ones in the set, so nothing was added
    // or lost because of the unresolved references.
    EXPECT_EQ(ids.size(), 2u);
}

// The form is chosen by the file name and not by the contents, so the same valid binary file loads
// or fails depending on its name alone.
TEST_F(DataFileTest, ExtensionChoosesTheForm) {
    // The binary form reads a binary file whatever its other extension.
    Bytes good = qvtest::ContainerHeader();
    good.Append(qvtest::EmptyBlock()).Append(qvtest::EmptyArrayRecord());
    // In dir.prmx/file the dot belongs to the folder, so the file has no extension and is read as
    // binary. The names ending in .PRM and .prm are one letter short of the XML extension.
    for (const char* name : {"plain", "file.PRM", "file.dat", "file.prm", "dir.prmx/file"}) {
        // The folder must exist before Write puts the file into it, which happens inside the call
        // to Load below.
        if (std::string(name).find('/') != std::string::npos)
            std::filesystem::create_directories(dir.File("dir.prmx"));
        TDataFile file;
        EXPECT_EQ(file.Load(Write(name, good).c_str(), true), 0) << name;
    }
    // The XML form takes any extension that begins with ".PRMX" in any case:
    // a binary file under such a name is no XML document.
    for (const char* name : {"file.prmx", "file.Prmx", "file.PRMX", "file.PRMXYZ"}) {
        TDataFile file;
        EXPECT_EQ(file.Load(Write(name, good).c_str(), true), ecParameterReadError) << name;
    }
}

// With false as second argument the parameters are read and the array in the file is passed over.
// Asking for a part afterwards is answered as for data that is not split, with an exception from
// GetDataArray and false from IsDataArrayAvailable.
TEST_F(DataFileTest, ParametersOnlyLeavesTheArrayEmpty) {
    const std::string path = WriteGood("p.dat", SplitByDataSet({1, 8}));
    TDataFile file;
    ASSERT_EQ(file.Load(path.c_str(), false), 0);
    EXPECT_EQ(file.GetParameters(), SampleSet());
    EXPECT_EQ(file.GetDataArray(DST_WholeArray), TXYZArray());
    EXPECT_EQ(AnsiMessage([&] { file.GetDataArray(DST_FinalData); }),
              "Datafile \"" + path + "\" does not contain individually identified data arrays.");
    EXPECT_FALSE(file.IsDataArrayAvailable(DST_FinalData));
}

// A sub-array is found when its flag and the requested value have a bit in common, and the search
// goes from the first one on. With the flags 1 and 8, a request for raw or final data, 1 | 8 = 9,
// meets the 1 first and gives Z[0].
TEST_F(DataFileTest, GetDataArrayMatchesFlagsBitByBit) {
    const TXYZArray data = SplitByDataSet({1, 8});
    const std::string path = WriteGood("split.dat", data);
    TDataFile file;
    ASSERT_EQ(file.Load(path.c_str(), true), 0);
    EXPECT_EQ(file.GetDataArray(DST_FinalData), data.Z[1]);
    EXPECT_EQ(file.GetDataArray(DST_RawData), data.Z[0]);
    EXPECT_EQ(file.GetDataArray(DST_RawData | DST_FinalData), data.Z[0]) << "the first match wins";
    EXPECT_EQ(AnsiMessage([&] { file.GetDataArray(DST_Corrections); }),
              "Requested data array does not exist in datafile \"" + path + "\".");
    // IsDataArrayAvailable answers without throwing where GetDataArray would throw. It says no for
    // DST_WholeArray although GetDataArray does return the whole array for it, so it must not be
    // used to ask whether there are data.
    EXPECT_TRUE(file.IsDataArrayAvailable(DST_FinalData));
    EXPECT_FALSE(file.IsDataArrayAvailable(DST_Corrections));
    EXPECT_FALSE(file.IsDataArrayAvailable(DST_WholeArray));
}

// Flags are stored as doubles and have to become integers before their bits can be tested. In C++
// that conversion is undefined for a NaN, an infinity or a number out of range, so such values
// must be passed over first.
TEST_F(DataFileTest, FlagValuesAreTruncatedAndCheckedBeforeUse) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::vector<double> flags;
        TKZDataSetType asked;
        int expected; // index of the sub-array, -1 for none
    };
    // 9 is 1 + 8 and therefore answers for raw and for final data. For 2^32 + 8 the low 32 bits
    // are 8, so a plain cut to 32 bits would wrongly pick index 0; the expected index is 1. The
    // flags 2 and 4 have no bit in common with 8, so nothing is found.
    const Case cases[] = {
        {{9}, DST_RawData, 0},
        {{9}, DST_FinalData, 0},
        {{8.9}, DST_FinalData, 0},    // truncated to 8
        {{0.99, 8}, DST_RawData, -1}, // 0.99 is 0
        {{nan, 8}, DST_FinalData, 1},
        {{inf, -inf, 8}, DST_FinalData, 2},
        {{1e300, 8}, DST_FinalData, 1},
        {{4294967304.0, 8}, DST_FinalData, 1}, // 2^32 + 8 is no integer flag
        {{-1, 8}, DST_TemporaryData, 0},       // -1 carries every bit
        {{2, 4}, DST_FinalData, -1},
    };
    for (const Case& c : cases) {
        TXYZArray top;
        // Each curve has its own index as its single Y value, so a wrong choice shows in the
        // comparison.
        for (std::size_t i = 0; i < c.flags.size(); ++i)
            top.push_back(c.flags[i], Curve({static_cast<double>(i)}));
        top.X.SetDataType(DT_DataSetType);
        const std::string path = WriteGood("flags.dat", top);
        TDataFile file;
        ASSERT_EQ(file.Load(path.c_str(), true), 0);
        if (c.expected < 0) {
            EXPECT_FALSE(file.IsDataArrayAvailable(c.asked));
            EXPECT_THROW(file.GetDataArray(c.asked), TKZExceptions);
        } else {
            EXPECT_TRUE(file.IsDataArrayAvailable(c.asked));
            // Only the sub-array is compared, not the whole array. A NaN is not equal to itself,
            // so a comparison of plain values over the top axis could fail even after a perfect
            // load.
            EXPECT_EQ(file.GetDataArray(c.asked), top.Z[static_cast<unsigned>(c.expected)]);
        }
    }
}

// The first array has a sub-array at 8.0, the number that stands for final data, but its axis is
// not marked as one of data sets, so it must not match. The second is a leaf and has no sub-arrays
// at all. Both are still available as a whole.
TEST_F(DataFileTest, ArrayWithoutDataSetAxisIsNotSplit) {
    TXYZArray byFrequency;
    byFrequency.push_back(8.0, Curve({1}));
    const TXYZArray leaf = Curve({1, 2});
    for (const TXYZArray& data : {byFrequency, leaf}) {
        const std::string path = WriteGood("whole.dat", data);
        TDataFile file;
        ASSERT_EQ(file.Load(path.c_str(), true), 0);
        EXPECT_EQ(file.GetDataArray(DST_WholeArray), data);
        EXPECT_EQ(AnsiMessage([&] { file.GetDataArray(DST_FinalData); }),
                  "Datafile \"" + path +
                      "\" does not contain individually identified data arrays.");
        EXPECT_FALSE(file.IsDataArrayAvailable(DST_FinalData));
    }
}

// The second file has a single parameter that the first does not have. Had the szTestMethod and
// dStartFreqMHz of the first file stayed, the set would not equal the expected one.
TEST_F(DataFileTest, SecondLoadReadsIntoTheSameObject) {
    TDataFile file;
    ASSERT_EQ(file.Load(WriteGood("a.dat", SplitByDataSet({8})).c_str(), true), 0);
    TParameter other;
    other.SetParameter(iTabSelection, 2);
    const std::string second = dir.File("b.dat");
    ASSERT_TRUE(WriteDataFile(second.c_str(), other, Curve({3})));
    ASSERT_EQ(file.Load(second.c_str(), true), 0);
    EXPECT_EQ(file.GetParameters(), other) << "the set is emptied first";
    EXPECT_EQ(file.GetDataArray(DST_WholeArray), Curve({3}));
    EXPECT_EQ(file.GetFileName(), AnsiString(second));
}

// Pins the fixed answers of these members on an object that has loaded nothing. The results do not
// follow one pattern: Save and the plain SaveAs give 0, SaveXML gives 1, and SaveAs with a second
// argument hands back the name it was given.
TEST_F(DataFileTest, InterfaceMembersWithoutEffect) {
    TDataFile file;
    EXPECT_EQ(file.Save(), 0);
    EXPECT_EQ(file.SaveXML("x"), 1);
    EXPECT_EQ(file.SaveAs("x"), 0);
    EXPECT_EQ(file.SaveAs("name", true), AnsiString("name"));
    EXPECT_FALSE(file.HasExports());
    EXPECT_EQ(file.GetCurrentVersion(), 5);
    EXPECT_EQ(file.GetVersionRead(), 0);
}

// A path in a folder that does not exist is reported by the return value and not by an exception,
// so callers have to look at the result.
TEST_F(DataFileTest, WriterRefusesAnUnwritablePath) {
    EXPECT_FALSE(WriteDataFile("/nonexistent-dir/x.dat", TParameter(), TXYZArray()));
}

// ---------------------------------------------------------------------------
// Elements the XML readers never look at

// The loader drops empty elements without attributes where the readers take
// elements by name alone, so that countless of them cost no memory. Each
// document with such strays reads exactly as the same document without them;
// where a stray does change what is read (a run of "Type" siblings, inside a
// value, the only child of "DATA"), the first of a run still does.
TEST_F(DataFileTest, EmptyElementsNoReaderAsksForChangeNothing) {
    // Here a stray right after the Type element is harmless, unlike in the frame information,
    // where the run of Type elements is counted by Size.
    const std::string graph = "<Graph><Type>8</Type><a/><iTabSelection Type=\"3\" Code=\"99\">"
                              "4</iTabSelection><a/></Graph>";
    // The empty Units, Description and Format elements are not strays in the sense of this test:
    // they stay in both documents, because only "<a/>" and "<b/>" are taken out for the
    // comparison.
    const std::string axis = "<Axis><a/><DataType>3</DataType><UnitType>0</UnitType>"
                             "<UnitMultiplier>0</UnitMultiplier><AxisFlags>0</AxisFlags><a/>"
                             "<Label>L</Label><Units/><Description/><Format/></Axis>";
    struct Case {
        const char* name;
        std::string text;
        int code;
        // The dialog's list, when the load fails.
        const char* cause;
    };
    // The code 66 is expected where the frame cannot be read and 68 where the array cannot. The
    // last case has attributes on its empty element, so it is kept and read as a parameter, and
    // the load fails.
    const Case cases[] = {
        {"in a frame",
         PrmxText("<a/><iTabSelection Type=\"3\" Code=\"99\">2</iTabSelection><b/>", kLeafXyz), 0,
         nullptr},
        {"below the document element",
         "<?xml version=\"1.0\"?>\n<Quarvel><a/><Frame><FrameInfo><Location>0</Location>"
         "<Index>0</Index><Size>0</Size></FrameInfo></Frame><a/>" +
             kLeafXyz + "<a/></Quarvel>\n",
         0, nullptr},
        {"in a graph", PrmxText(graph), 0, nullptr},
        {"in an array, its axes and an axis description",
         PrmxText("", "<XYZ><a/><Version>2</Version><Type>3</Type><X>" + axis +
                          "<a/><Size>2</Size><Value>1</Value><a/><Value>3</Value></X><Y><Size>2"
                          "</Size><Value>2</Value><a/><Value>4</Value></Y></XYZ>"),
         0, nullptr},
        {"after the types of the frame information",
         "<?xml version=\"1.0\"?>\n<Quarvel><Frame><FrameInfo><Location>0</Location>"
         "<Index>0</Index><Size>1</Size><Type>1</Type><a/><b/></FrameInfo></Frame></Quarvel>\n",
         66, nullptr},
        {"before the types of the frame information",
         "<?xml version=\"1.0\"?>\n<Quarvel><Frame><FrameInfo><Location>0</Location><a/>"
         "<Index>0</Index><Size>1</Size><a/><b/><Type>1</Type></FrameInfo></Frame></Quarvel>\n",
         0, nullptr},
        {"inside a value",
         PrmxText("", "<XYZ><Version>2</Version><Type>1</Type><X><Size>1</Size>"
                      "<Value>1<a/><b/><a/></Value></X></XYZ>"),
         68, nullptr},
        // Dropped, it would leave "XML DATA element must have sub elements.".
        {"the only child of DATA", PrmxText("<DATA><a/><b/></DATA>"), 66,
         "XML DATA missing Type element."},
        {"with a type attribute", PrmxText("<a Type=\"3\" Code=\"99\"/>"), 66, nullptr},
    };
    for (const Case& c : cases) {
        // The plain document is made from the same text, so the two cannot drift apart when a case
        // is changed. The search starts at the front again after each removal until none is left.
        std::string stripped = c.text;
        for (const char* stray : {"<a/>", "<b/>"})
            for (std::size_t at = stripped.find(stray); at != std::string::npos;
                 at = stripped.find(stray))
                stripped.erase(at, std::strlen(stray));
        const std::string withStrays = dir.File("strays.prmx");
        const std::string without = dir.File("plain.prmx");
        qvtest::WriteFile(withStrays, c.text);
        qvtest::WriteFile(without, stripped);

        dialogs.lists.clear();
        TDataFile file;
        EXPECT_EQ(file.Load(withStrays.c_str(), true), c.code) << c.name;
        if (c.cause != nullptr) {
            ASSERT_FALSE(dialogs.lists.empty()) << c.name;
            EXPECT_NE(dialogs.lists[0].std_str().find(c.cause), std::string::npos)
                << c.name << ": " << dialogs.lists[0].std_str();
        }
        // A case that is meant to fail has nothing to compare; its code and cause were checked
        // above.
        if (c.code != 0)
            continue;
        TDataFile plain;
        ASSERT_EQ(plain.Load(without.c_str(), true), 0) << c.name;
        EXPECT_EQ(file.GetParameters(), plain.GetParameters()) << c.name;
        EXPECT_EQ(file.GetDataArray(DST_WholeArray), plain.GetDataArray(DST_WholeArray)) << c.name;
        // Two empty results would be equal as well, so this makes sure the case holds something.
        // The frame information case has neither parameter elements nor an array, so there the
        // list of types is what sets it apart from an empty set.
        EXPECT_FALSE(file.GetDataArray(DST_WholeArray).empty() &&
                     file.GetParameters() == TParameter())
            << c.name << ": the case reads something";
    }
}

// The loader drops comments, processing instructions and the attributes no
// reader takes while it parses; a document holding them reads exactly as the
// same document without them, wherever they stand, a number split by them
// included.
TEST_F(DataFileTest, CommentsInstructionsAndUnreadAttributesChangeNothing) {
    struct Case {
        const char* name;
        // "@" marks where `extra` stands; the plain document has nothing there.
        std::string text;
        std::string extra;
    };
    // Size announces two Type elements. The extra text stands between them and after them and must
    // not break the run, as the empty elements of the test before do.
    const std::string frameInfo =
        "<?xml version=\"1.0\"?>\n<Quarvel><Frame><FrameInfo><Location>0</Location>"
        "<Index>0</Index><Size>2</Size><Type>1</Type>@<Type>2</Type>@</FrameInfo>@</Frame>"
        "</Quarvel>\n";
    // In "1@2" the comment splits a number, and the value read must be 12 as in the plain text.
    // The attribute extras begin with a space to part them from what stands before, and the empty
    // Type and Code go only on an element that has neither, since XML forbids the same attribute
    // twice on one element.
    const Case cases[] = {
        {"comments and instructions in a frame, a graph, a value and an array",
         PrmxText("@<iTabSelection Type=\"3\" Code=\"99\">@2@</iTabSelection>@<Graph>@<Type>8"
                  "</Type>@<iTabSelection Type=\"3\" Code=\"98\">4</iTabSelection></Graph>",
                  "<XYZ>@<Version>2</Version><Type>3</Type><X>@<Size>1</Size><Value>1@2</Value>"
                  "</X><Y><Size>1</Size><Value>@2@</Value>@</Y></XYZ>"),
         "<!-- note --><?app some data?>"},
        {"comments and instructions between the types of the frame information", frameInfo,
         "<!--x--><?y?>"},
        {"attributes no reader takes",
         PrmxText("<iTabSelection Type=\"3\" Code=\"99\"@>2</iTabSelection><Graph@><Type@>8</Type>"
                  "</Graph><szIUTModel@>x</szIUTModel>",
                  "<XYZ@><Version@>2</Version><Type>3</Type><X@><Size>1</Size><Value@>1</Value>"
                  "</X><Y><Size>1</Size><Value>2</Value></Y></XYZ>"),
         " Name=\"x\" b=\"1\""},
        {"a type and a code without a value",
         PrmxText("<iTabSelection Type=\"3\" Code=\"99\">2</iTabSelection><szIUTModel@>x"
                  "</szIUTModel>",
                  kLeafXyz),
         " Type=\"\" Code=\"\""},
    };
    for (const Case& c : cases) {
        std::string with = c.text;
        std::string plain = c.text;
        // The search starts at the front after each replacement, so an extra that contained "@"
        // itself would keep this loop running for ever. For the same reason "@" cannot be used as
        // ordinary text in a case.
        for (std::size_t at = with.find('@'); at != std::string::npos; at = with.find('@'))
            with.replace(at, 1, c.extra);
        plain.erase(std::remove(plain.begin(), plain.end(), '@'), plain.end());
        const std::string withPath = dir.File("with.prmx");
        const std::string plainPath = dir.File("plain.prmx");
        qvtest::WriteFile(withPath, with);
        qvtest::WriteFile(plainPath, plain);

        TDataFile file;
        TDataFile expected;
        // The plain document is loaded first and must succeed, so a case with a mistake in its own
        // text stops here and is not mistaken for an effect of the extra text.
        ASSERT_EQ(expected.Load(plainPath.c_str(), true), 0) << c.name;
        EXPECT_EQ(file.Load(withPath.c_str(), true), 0) << c.name;
        EXPECT_EQ(file.GetParameters(), expected.GetParameters()) << c.name;
        EXPECT_EQ(file.GetDataArray(DST_WholeArray), expected.GetDataArray(DST_WholeArray))
            << c.name;
        // Without this check a case in which both loads yield an empty set would pass and prove
        // nothing.
        EXPECT_FALSE(expected.GetParameters() == TParameter()) << c.name << ": reads a set";
    }
}

// Attribute defaults that the document type declares are applied to every
// element of the name, and dropped at once where no reader takes them: the
// document reads as it does without its document type.
TEST_F(DataFileTest, DeclaredDefaultsNoReaderTakesChangeNothing) {
    const std::string body =
        PrmxText("<iTabSelection Type=\"3\" Code=\"99\">2</iTabSelection>", kLeafXyz);
    // A document type may stand only after the XML declaration and before the document element, so
    // the start of that element is the place to insert it.
    const std::string::size_type root = body.find("<Quarvel>");
    ASSERT_NE(root, std::string::npos);
    std::string declared = body;
    // The defaults meet both Value and both Size elements of the array although none of them
    // writes an attribute. The #FIXED one is supplied by the parser in the same way as an ordinary
    // default.
    declared.insert(root, "<!DOCTYPE Quarvel [<!ATTLIST Value note CDATA \"x\" b CDATA \"\">"
                          "<!ATTLIST Size unit CDATA #FIXED \"1\">]>\n");
    const std::string withPath = dir.File("declared.prmx");
    const std::string plainPath = dir.File("plain.prmx");
    ASSERT_TRUE(qvtest::WriteFile(withPath, declared));
    ASSERT_TRUE(qvtest::WriteFile(plainPath, body));

    TDataFile file;
    TDataFile expected;
    ASSERT_EQ(expected.Load(plainPath.c_str(), true), 0);
    ASSERT_EQ(file.Load(withPath.c_str(), true), 0);
    EXPECT_EQ(file.GetParameters(), expected.GetParameters());
    EXPECT_EQ(file.GetDataArray(DST_WholeArray), expected.GetDataArray(DST_WholeArray));
    // The declarations concern only elements of the array, so the comparison means something only
    // if an array was read.
    EXPECT_FALSE(expected.GetDataArray(DST_WholeArray).empty());
}

} // namespace
