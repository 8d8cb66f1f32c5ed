/*
 * Exercises the parts of TParameter that turn a set into readable text or summarize it: the
 * listing by TextFormatSave, single lines from ReturnINIFormat, test results, and copying and
 * comparing single values. The second half covers the list of required controls, which is marked
 * in memory, packed by SaveDAWControlRequired into the vpaRequiredControl blob and unpacked again
 * by LoadDAWControlRequipred. RequiredFieldsFilled then uses those marks to report values that are
 * missing.
 */
#include "BasePack/DataFile/Parameter.h"

#include <gtest/gtest.h>

#include "DataFileTestSupport.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"

namespace {

using namespace DAT;

// Building blocks of the expected listings: the separator line and the indentation of one level.
const std::string kRule(80, '-');
const std::string kStep(5, ' ');

// Collects the listing in a string list instead of a file, so a test can compare line by line
// without line ends. The indent is handed on and ends up in front of the lines.
std::vector<std::string> Listing(TParameter& p, const char* indent = "") {
    TStringList list;
    p.TextFormatSave("", &list, indent);
    std::vector<std::string> lines;
    for (int i = 0; i < list.Count(); ++i)
        lines.push_back(list.Get(i).std_str());
    return lines;
}

// In a file the values stand between two rules and lines end with CR LF. The list filled by
// Listing has no opening rule, just the closing one.
TEST(ParameterText, SingleTextSavedToAFile) {
    qvtest::TempFolder dir;
    const std::string path = dir.File("list.txt");
    TParameter p;
    p.SetParameter(szTestMethod, "S");
    p.TextFormatSave(path.c_str(), nullptr, "");
    const std::vector<uint8_t> bytes = qvtest::ReadBytes(path);
    const std::string expected = kRule + "\r\n" + kStep + "szTestMethod=S\r\n" + kRule + "\r\n";
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), expected);
}

TEST(ParameterText, ValuesInAscendingOrderPerKind) {
    // A global of the runtime that decides how doubles are written, so it is pinned before the
    // text with 2.5E-7 is compared.
    FormatSettings.DecimalSeparator = '.';
    TParameter p;
    // Values are stored in reverse on purpose: the listing sorts by identifier within a kind,
    // whereas GetValidEnums would keep the order of the writes.
    p.SetParameter(bSmoothingOn, false);
    p.SetParameter(bAverageOn, true);
    p.SetParameter(dStopFreqMHz, 2.5e-7);
    p.SetParameter(dStartFreqMHz, 2450.0);
    p.SetParameter(iBandWidth, -3);
    p.SetParameter(szIUTManufacturer, "Maker");
    p.SetParameter(szTestMethod, "Gain");
    p.SetParameter(tpSettings, TParameter()); // nested sets are not listed
    uint8_t blob[1] = {1};
    p.SetParameter(vpaGraphSettings, 1, blob); // nor blobs
    // Left out of the expected lines because a dataset is listed by its enum text, and none is
    // pushed here.
    p.SetParameter(xyzOutputPointsArray, TXYZArray());

    const std::vector<std::string> expected = {
        kStep + "szTestMethod=Gain",   kStep + "szIUTManufacturer=Maker",
        kStep + "iBandWidth=-3",       kStep + "dStartFreqMHz=2450",
        kStep + "dStopFreqMHz=2.5E-7", kStep + "bAverageOn=true",
        kStep + "bSmoothingOn=false",  kRule,
    };
    EXPECT_EQ(Listing(p), expected);
}

// For iSweepType the pushed text stands in for the number 1. For iTestResults the built-in wording
// wins, so 2 becomes "Failed" and the pushed text has no effect.
TEST(ParameterText, TestResultsAndEnumTextsReplaceValues) {
    TParameter p;
    p.SetParameter(iTestResults, 2);
    p.SetParameter(iSweepType, 1);
    p.PushVEnumText(iSweepType, "Linear");
    p.PushVEnumText(iTestResults, "ignored");
    p.SetParameter(xyzOutputPointsArray, TXYZArray());
    p.PushVEnumText(xyzOutputPointsArray, "points");
    p.SetParameter(xyzFrequencyListMHz, TXYZArray()); // no enum text: not listed

    const std::vector<std::string> expected = {
        kStep + "iSweepType=Linear",
        kStep + "iTestResults=Failed",
        kStep + "Output Points Array=points",
        kRule,
    };
    EXPECT_EQ(Listing(p), expected);
}

// SetParameter would overwrite the first entry, so a duplicate can only be made by loading a
// block. The integer list gets two entries with the same identifier, 5 and then 6, and the listing
// shows 6.
TEST(ParameterText, RepeatedIdentifierIsListedOnceWithItsLaterValue) {
    // A file may hold an identifier twice; build such a set from a block.
    qvtest::Bytes b;
    b.I32(0).I32(4).I32(0);
    b.I32(2).I16(1).I16(1).I32(5).I32(6);
    for (int i = 0; i < 6; ++i)
        b.I32(0);
    // The block starts with its own total length, which is known only now, so the placeholder at
    // offset 0 is filled in last.
    b.Patch32(0, static_cast<int64_t>(b.size()));
    TParameter p;
    p.BINToData(reinterpret_cast<char*>(b.data.data()));
    const std::vector<std::string> expected = {kStep + "iBandWidth=6", kRule};
    EXPECT_EQ(Listing(p), expected);
}

// Each element is framed by rules one level in, while its values stand two levels in. Two elements
// therefore give three inner rules, followed by the closing rule at the outer level. The caller's
// ">" precedes the lines at all depths.
TEST(ParameterText, ParameterArraysAreIndentedBelowTheirLabel) {
    TParameter first, second, empty;
    first.SetParameter(szIdString, "one");
    second.SetParameter(szIdString, "two");
    TParameter p;
    p.SetParameter(iBandWidth, 1);
    p.SetParameter(paNodes, first, 0);
    p.SetParameter(paNodes, second, 1);
    p.SetParameter(paRanges, empty, 0);
    p.ClearPANode(paRanges, 0); // an array without elements is not listed

    const std::vector<std::string> expected = {
        ">" + kStep + "iBandWidth=1", ">" + kStep + "paNodes=",
        ">" + kStep + kRule,          ">" + kStep + kStep + "szIdString=one",
        ">" + kStep + kRule,          ">" + kStep + kStep + "szIdString=two",
        ">" + kStep + kRule,          ">" + kRule,
    };
    EXPECT_EQ(Listing(p, ">"), expected);
}

// The folder does not exist, so creating the file fails. The runtime's own exception must reach
// the caller and not be swallowed or turned into a TKZExceptions.
TEST(ParameterText, SaveFailurePassesOn) {
    TParameter p;
    EXPECT_THROW(p.TextFormatSave("/nonexistent-dir/x/list.txt", nullptr, ""), EFCreateError);
}

// A line is five spaces, the label, "=" and the value. An identifier without a label, such as 0,
// gets a substitute text instead of an error.
TEST(ParameterText, ReturnINIFormat) {
    TParameter p;
    EXPECT_EQ(p.ReturnINIFormat(1, "x"), AnsiString("     szTestMethod=x"));
    EXPECT_EQ(p.ReturnINIFormat(2140, ""), AnsiString("     Frequency List(MHz)="));
    EXPECT_EQ(p.ReturnINIFormat(0, "v"), AnsiString("     Unlabeled Identifier=v"));
}

// Texts are matched exactly and by letter case, so "pass" and unknown words are stored as 0.
// Numbers are taken over as integers, 2.0 as 2.
TEST(ParameterText, TestResults) {
    struct Case {
        Variant in;
        int stored;
    };
    const Case cases[] = {
        {Variant("Pass"), 1}, {Variant("Fail"), 2},  {Variant("Error"), 3}, {Variant("Aborted"), 4},
        {Variant("pass"), 0}, {Variant("Other"), 0}, {Variant(3), 3},       {Variant(2.0), 2},
    };
    for (const Case& c : cases) {
        TParameter p;
        p.SetTestResults(c.in);
        EXPECT_EQ(p.GetIParameter(iTestResults), c.stored);
    }
    TParameter p;
    // With no result stored, both forms answer with an empty value of the requested type instead
    // of throwing.
    EXPECT_EQ(p.GetTestResults(varString).AsString(), AnsiString(""));
    EXPECT_EQ(p.GetTestResults(varString).VType(), varString);
    EXPECT_EQ(p.GetTestResults(varInteger).AsInt(), 0);
    // The wording differs by direction: "Pass" goes in, "Passed" comes out. The number 5 has no
    // text, yet the integer form still returns it unchanged.
    const char* texts[] = {"", "Passed", "Failed", "Error", "Aborted", ""};
    for (int n = 0; n <= 5; ++n) {
        p.SetParameter(iTestResults, n);
        EXPECT_EQ(p.GetTestResults(varString).AsString(), AnsiString(texts[n])) << n;
        EXPECT_EQ(p.GetTestResults(varInteger).AsInt(), n);
    }
}

// Copying works for the four simple kinds and does nothing when the source lacks the value, so the
// target gains no empty entry.
TEST(ParameterText, CopyAndCompareSingleValues) {
    TParameter source;
    source.SetParameter(szTestMethod, "m");
    source.SetParameter(iBandWidth, 3);
    source.SetParameter(dStartFreqMHz, 1.25);
    source.SetParameter(bAverageOn, true);
    source.SetParameter(tpSettings, TParameter());

    TParameter p;
    for (TDataAwareTypes id : {szTestMethod, iBandWidth, dStartFreqMHz, bAverageOn})
        p.CopyParm(source, id);
    p.CopyParm(source, szIUTModel); // absent: nothing happens
    EXPECT_EQ(p.GetSzParameter(szTestMethod), "m");
    EXPECT_EQ(p.GetIParameter(iBandWidth), 3);
    EXPECT_EQ(p.GetDParameter(dStartFreqMHz), 1.25);
    EXPECT_TRUE(p.GetBParameter(bAverageOn));
    EXPECT_FALSE(p.IsValid(szIUTModel));

    try {
        p.CopyParm(source, tpSettings);
        // Reached only if the call returns normally; without it a missing exception would go
        // unnoticed.
        ADD_FAILURE() << "no exception";
    } catch (TKZExceptions& e) {
        EXPECT_EQ(e.GetErrorMessage(),
                  AnsiString("CopyParm not currently supported for this type."));
    }

    EXPECT_TRUE(p.CompareParm(source, szTestMethod));
    EXPECT_TRUE(p.CompareParm(source, szIUTModel)) << "absent in both";
    p.SetParameter(iBandWidth, 4);
    EXPECT_FALSE(p.CompareParm(source, iBandWidth));
    p.ClearParameter(bAverageOn);
    // Validity is compared before values: absent in both counts as equal, present in one as
    // different.
    EXPECT_FALSE(p.CompareParm(source, bAverageOn)) << "valid in one only";
    TParameter withNested;
    // Both sets hold tpSettings, so the comparison cannot be settled by presence alone and has to
    // reject the kind.
    withNested.SetParameter(tpSettings, TParameter());
    try {
        withNested.CompareParm(source, tpSettings);
        ADD_FAILURE() << "no exception";
    } catch (TKZExceptions& e) {
        EXPECT_EQ(e.GetErrorMessage(),
                  AnsiString("CompareParm not currently supported for this type."));
    }
}

// A control takes one 16-bit word, low byte first, with the kind in the top four bits and the
// position within the kind below. Integer identifier 275 becomes 0x1000, for instance, stored as
// 00 10. Three controls marked true give six bytes; the one set to false takes no space.
TEST(ParameterText, RequiredControlsPackIntoWords) {
    TParameter p;
    p.PrepareDAWControlRequired();
    p.SetDAWControlRequired(szIUTManufacturer, true);
    p.SetDAWControlRequired(BSS_iOCH_SAT_SCC, true);
    p.SetDAWControlRequired(paNodes, true);
    p.SetDAWControlRequired(szIUTModel, false);
    EXPECT_TRUE(p.IsDAWControlRequired(paNodes));
    EXPECT_FALSE(p.IsDAWControlRequired(szIUTModel));
    p.SaveDAWControlRequired();

    ASSERT_EQ(p.GetVPSize(vpaRequiredControl), 6u);
    uint8_t words[6];
    p.GetParameter(vpaRequiredControl, static_cast<void*>(words));
    EXPECT_EQ(std::vector<uint8_t>(words, words + 6),
              (std::vector<uint8_t>{0x0F, 0x00, 0x7D, 0x10, 0x03, 0x50}));

    TParameter back;
    back.SetParameter(vpaRequiredControl, 6, words);
    back.LoadDAWControlRequipred();
    EXPECT_TRUE(back.IsDAWControlRequired(szIUTManufacturer));
    EXPECT_TRUE(back.IsDAWControlRequired(BSS_iOCH_SAT_SCC));
    EXPECT_TRUE(back.IsDAWControlRequired(paNodes));

    // Every kind mark, and the word of identifier 0.
    TParameter all;
    for (TDataAwareTypes id : {0, 1, 275, 1310, 1873, 2106, 2119, 2140, 2167, 2189})
        all.SetDAWControlRequired(id, true);
    all.SaveDAWControlRequired();
    TParameter allBack;
    // Ten identifiers at two bytes each make 20 bytes. Index 4 is where the third word, that of
    // 275, begins, and index 19 is the high byte of the last word, that of 2189.
    std::vector<uint8_t> blob(all.GetVPSize(vpaRequiredControl));
    all.GetParameter(vpaRequiredControl, static_cast<void*>(blob.data()));
    EXPECT_EQ(blob.size(), 20u);
    EXPECT_EQ(blob[4], 0x00);
    EXPECT_EQ(blob[5], 0x10);
    EXPECT_EQ(blob[19], 0x70);
    allBack.SetParameter(vpaRequiredControl, static_cast<unsigned>(blob.size()), blob.data());
    allBack.LoadDAWControlRequipred();
    for (TDataAwareTypes id : {0, 1, 275, 1310, 1873, 2106, 2119, 2140, 2167, 2189})
        EXPECT_TRUE(allBack.IsDAWControlRequired(id)) << id;
}

// -4 and 2190 lie outside the identifiers that can be packed and are passed over, leaving one word
// of two bytes.
TEST(ParameterText, RequiredBlobHoldsOnlyTheWordsWritten) {
    TParameter p;
    p.SetDAWControlRequired(-4, true);
    p.SetDAWControlRequired(szIUTManufacturer, true);
    p.SetDAWControlRequired(2190, true);
    p.SaveDAWControlRequired();
    ASSERT_EQ(p.GetVPSize(vpaRequiredControl), 2u) << "no zero words for skipped identifiers";

    // Nothing writable: the former blob is removed and none is stored.
    TParameter q;
    uint8_t old[2] = {1, 0};
    q.SetParameter(vpaRequiredControl, 2, old);
    // 5000 cannot be packed, so the result is empty. The blob setter ignores size 0, so the old
    // blob has to be removed explicitly or it would remain as stale data.
    q.SetDAWControlRequired(5000, true);
    q.SaveDAWControlRequired();
    EXPECT_FALSE(q.IsValid(vpaRequiredControl));

    // An empty list removes the blob too.
    TParameter r;
    r.SetParameter(vpaRequiredControl, 2, old);
    r.SaveDAWControlRequired();
    EXPECT_FALSE(r.IsValid(vpaRequiredControl));
}

// While a home index is set, both calls leave the set alone. A load would have emptied the marks
// and replaced szTestMethod by szIUTManufacturer from the blob, and a save would have rewritten
// the blob.
TEST(ParameterText, RequiredControlsAreLeftAloneWithAHomeNode) {
    TParameter p;
    p.SetParameter(paNodes, TParameter(), 0);
    uint8_t word[2] = {0x0F, 0x00};
    p.SetParameter(vpaRequiredControl, 2, word);
    p.SetDAWControlRequired(szTestMethod, true);
    p.SetLinearHomeIdx(0);
    p.SaveDAWControlRequired();
    p.LoadDAWControlRequipred();
    EXPECT_TRUE(p.IsDAWControlRequired(szTestMethod));
    EXPECT_FALSE(p.IsDAWControlRequired(szIUTManufacturer));
    EXPECT_TRUE(p.IsValid(vpaRequiredControl));
}

// Three bytes hold one whole word; the remaining 0x44 must not be read as half of another, since
// its second byte would lie past the blob.
TEST(ParameterText, LoadIgnoresATrailingOddByte) {
    TParameter p;
    uint8_t bytes[3] = {0x0F, 0x00, 0x44};
    p.SetParameter(vpaRequiredControl, 3, bytes);
    p.SetDAWControlRequired(szTestMethod, true);
    p.LoadDAWControlRequipred();
    EXPECT_TRUE(p.IsDAWControlRequired(szIUTManufacturer));
    EXPECT_FALSE(p.IsDAWControlRequired(szTestMethod)) << "the list is emptied first";
    EXPECT_FALSE(p.IsDAWControlRequired(0x44));
}

// A required text that is stored but empty counts as missing. Names are appended with CR LF to the
// caller's string and the counter goes up, so both have to be reset before an independent check.
TEST(ParameterText, RequiredFieldsFilled) {
    TParameter p;
    p.SetParameter(szIUTManufacturer, std::string());
    p.SetDAWControlRequired(szIUTManufacturer, true);
    AnsiString missing;
    int count = 0;
    EXPECT_FALSE(p.RequiredFieldsFilled(missing, count));
    EXPECT_EQ(count, 1);
    EXPECT_EQ(missing, AnsiString("szIUTManufacturer\r\n"));

    // Elements of parameter arrays are checked with their own lists.
    TParameter element;
    element.SetDAWControlRequired(iBandWidth, true);
    TParameter q;
    // Index 1 also creates an empty element 0, which has no marks and reports nothing. The missing
    // iBandWidth comes from the mark inside element 1, as the outer set requires nothing itself.
    q.SetParameter(paEquipment, element, 1);
    missing = AnsiString();
    count = 0;
    EXPECT_FALSE(q.RequiredFieldsFilled(missing, count));
    EXPECT_EQ(missing, AnsiString("iBandWidth\r\n"));

    // Filled in: true.
    p.SetParameter(szIUTManufacturer, "Maker");
    missing = AnsiString();
    count = 0;
    EXPECT_TRUE(p.RequiredFieldsFilled(missing, count));
    EXPECT_EQ(missing, AnsiString());

    // Past ten already missing: false at once, nothing added.
    count = 11;
    EXPECT_FALSE(p.RequiredFieldsFilled(missing, count));
    EXPECT_EQ(count, 11);
}

} // namespace
