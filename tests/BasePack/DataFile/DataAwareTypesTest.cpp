/*
 * Checks the numbering of data-aware identifiers, their kinds and labels, and the check that
 * compares label tables with marker constants. The identifiers run from 1 to 2189 in eight
 * adjoining ranges, one label table per range, and the tests pin that layout from both sides: by
 * number and by named constant. Deliberately damaged copies of the tables then show what the check
 * reports when labels and constants drift apart.
 */
#include "BasePack/DataFile/DataAwareTypes.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "BasePack/DataFile/ParameterLabels.h"
#include "tests/support/CommonTest.h"

namespace {

TEST(DataAwareTypes, KindsOfIdentifiers) {
    // Both ends of each range are listed, so a boundary moved by one fails: 274 is still kind 2
    // and 275 is already kind 3. Kinds 0, 1 and 10 cover negative numbers, zero and everything
    // above 2189.
    const std::pair<int, int> cases[] = {
        {-32768, 0}, {-1, 0},   {0, 1},    {1, 2},    {274, 2},  {275, 3},   {1309, 3},
        {1310, 4},   {1872, 4}, {1873, 5}, {2105, 5}, {2106, 6}, {2118, 6},  {2119, 7},
        {2139, 7},   {2140, 8}, {2166, 8}, {2167, 9}, {2189, 9}, {2190, 10}, {1 << 30, 10},
    };
    for (const auto& [id, kind] : cases)
        EXPECT_EQ(DAType(id), kind) << id;

    // One identifier for each of the eleven kinds, taken at the lower end of the range where the
    // kind has one.
    const std::pair<int, const char*> names[] = {
        {-1, "Negative Undefined Type"},
        {0, "Nothing"},
        {1, "String"},
        {275, "Integer"},
        {1310, "Double"},
        {1873, "Boolean"},
        {2106, "Parameter"},
        {2119, "Parameter Array"},
        {2140, "Dataset"},
        {2167, "Void Pointer"},
        {2190, "Positive Undefined Type"},
    };
    for (const auto& [id, name] : names)
        EXPECT_STREQ(DATypeLabel(id), name) << id;
}

TEST(DataAwareTypes, TablesCoverTheirRangesExactly) {
    struct Range {
        int first;
        int last;
    };
    // The position in this array is also the table's index, so the order must match that of
    // ParameterLabelTables().
    const Range ranges[8] = {{1, 274},     {275, 1309},  {1310, 1872}, {1873, 2105},
                             {2106, 2118}, {2119, 2139}, {2140, 2166}, {2167, 2189}};
    const TParameterLabelTables& tables = ParameterLabelTables();
    std::size_t total = 0;
    for (std::size_t k = 0; k < 8; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(tables[k].size(), static_cast<std::size_t>(ranges[k].last - ranges[k].first + 1));
        for (int id = ranges[k].first; id <= ranges[k].last; ++id) {
            // Kinds 0 and 1 are taken by negative numbers and zero, so table 0 holds kind 2 and
            // table 7 holds kind 9.
            EXPECT_EQ(DAType(id), k + 2) << id;
            // A null entry ends the test here, before the comparison below could accept null on
            // both sides.
            ASSERT_NE(tables[k][id - ranges[k].first], nullptr) << id;
            // EXPECT_EQ on C strings compares addresses, so the lookup has to return the table's
            // own entry and not merely equal text.
            EXPECT_EQ(DATLabel(id), tables[k][id - ranges[k].first]) << id;
        }
        total += tables[k].size();
    }
    // The sizes add up to the last identifier, which shows that the ranges leave no gap and do not
    // overlap.
    EXPECT_EQ(total, 2189u);
    // Comparing start addresses proves that the first and last tables refer to the named arrays
    // themselves, not to copies.
    EXPECT_EQ(std::data(SzParmLabel), tables[0].data());
    EXPECT_EQ(std::data(VPArrayLabel), tables[7].data());

    // 2190 is the first number past the last table; zero and negative numbers get the same
    // fallback text.
    for (int id : {-7, -1, 0, 2190, 40000})
        EXPECT_STREQ(DATLabel(id), "Unlabeled Identifier") << id;
}

TEST(DataAwareTypes, LabelsAreUniqueAndWellFormed) {
    std::set<std::string> seen;
    for (int id = 1; id <= 2189; ++id) {
        const std::string label = DATLabel(id);
        // The insertion comes before the skip below, so the two skipped labels are still checked
        // for uniqueness.
        EXPECT_TRUE(seen.insert(label).second) << "duplicate " << label;
        // These two labels, "Frequency List(MHz)" and "Output Points Array", contain spaces or
        // parentheses and would fail the character test.
        if (id == 2140 || id == 2141)
            continue;
        ASSERT_FALSE(label.empty()) << id;
        // The cast matters because std::isalnum is undefined for negative values other than EOF,
        // which a plain char may hold.
        for (char c : label)
            EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '_') << label;
    }
    EXPECT_EQ(seen.size(), 2189u);
}

TEST(DataAwareTypes, SampleLookupsBothWays) {
    // Constant -> number -> label, for each range and the names other units use.
    const std::map<int, const char*> samples = {
        {DAT::szTestMethod, "szTestMethod"},
        {DAT::szIdString, "szIdString"},
        {DAT::szIUTFrame, "szIUTFrame"},
        {DAT::szSwitchSettings, "szSwitchSettings"},
        {DAT::szprmNodeTag, "szprmNodeTag"},
        {DAT::iPointsPerTrace, "iPointsPerTrace"},
        {DAT::iTabSelection, "iTabSelection"},
        {DAT::iTestResults, "iTestResults"},
        {DAT::iUserRXCalOpion, "iUserRXCalOpion"},
        {DAT::BSS_iPhsyLayerSubtype, "BSS_iPhsyLayerSubtype"},
        {DAT::dStartFreqMHz, "dStartFreqMHz"},
        {DAT::_dDummy5, "_dDummy5"},
        {DAT::bAverageOn, "bAverageOn"},
        {DAT::bWaveContinouse, "bWaveContinouse"},
        {DAT::tpParamArray, "tpParamArray"},
        {DAT::tpSettings, "tpSettings"},
        {DAT::paEquipmentList, "paEquipmentList"},
        {DAT::paNodes, "paNodes"},
        {DAT::xyzFrequencyListMHz, "Frequency List(MHz)"},
        {DAT::xyzOutputPointsArray, "Output Points Array"},
        {DAT::xyzDummy9, "xyzDummy9"},
        {DAT::xyzDummy10, "xyzDummy10"},
        {DAT::vpaGeneric, "vpaGeneric"},
        {DAT::vpaGraphSettings, "vpaGraphSettings"},
        {DAT::vpaTableSettings, "vpaTableSettings"},
        {DAT::vpaRequiredControl, "vpaRequiredControl"},
        {DAT::vpsChanEmulOffsets, "vpsChanEmulOffsets"},
        {DAT::_vpaDummy1, "_vpaDummy1"},
    };
    for (const auto& [id, label] : samples)
        EXPECT_STREQ(DATLabel(id), label) << id;

    // Fixed numbers catch a constant added or removed in the middle of a range, which would shift
    // those after it. Labels alone would not show this if a table had been changed in step.
    const std::pair<int, int> numbers[] = {
        {DAT::szTestMethod, 1},
        {DAT::szIdString, 26},
        {DAT::szIUTFrame, 27},
        {DAT::szSwitchSettings, 56},
        {DAT::szprmNodeTag, 197},
        {DAT::szDummy5, 265},
        {DAT::iPointsPerTrace, 275},
        {DAT::iTabSelection, 374},
        {DAT::iTestResults, 492},
        {DAT::_iDummy5, 1305},
        {DAT::dStartFreqMHz, 1310},
        {DAT::_dDummy5, 1868},
        {DAT::bAverageOn, 1873},
        {DAT::_bDummy5, 2101},
        {DAT::tpParamArray, 2106},
        {DAT::tpSettings, 2108},
        {DAT::tpDummy5, 2114},
        {DAT::paEquipmentList, 2119},
        {DAT::paNodes, 2122},
        {DAT::paDummy5, 2135},
        {DAT::xyzFrequencyListMHz, 2140},
        {DAT::xyzOutputPointsArray, 2141},
        {DAT::xyzDummy5, 2161},
        {DAT::xyzDummy9, 2165},
        {DAT::xyzDummy10, 2166},
        {DAT::vpaGeneric, 2167},
        {DAT::vpaGraphSettings, 2168},
        {DAT::vpaTableSettings, 2170},
        {DAT::vpaRequiredControl, 2175},
        {DAT::_vpaDummy1, 2189},
    };
    for (const auto& [constant, number] : numbers)
        EXPECT_EQ(constant, number);

    // decltype of an enumerator would have no const, so this holds only while the name is declared
    // as a const object of the type.
    static_assert(std::is_same_v<decltype(DAT::szTestMethod), const TDataAwareTypes>);
}

// Intact tables must give an empty report, and running the check twice must show no message either
// time.
TEST(DataAwareTypes, StartUpCheckShowsNothingForTheProgramsTables) {
    EXPECT_EQ(CheckLabelTables(ParameterLabelTables()), AnsiString());
    qvtest::MessageRecorder messages;
    CheckDataAwareLabels();
    CheckDataAwareLabels();
    EXPECT_TRUE(messages.shown.empty());
}

// The tables with one label dropped from the middle of table `k`.
struct ShiftedTables {
    // The span stored in `tables` points into this object's own `labels`, so it is taken only
    // after the erase, when size and storage are final. A copy of the struct would still refer to
    // the first object's vector, and `tables` must not be used after the object is gone.
    ShiftedTables(std::size_t k, std::size_t dropped) : tables(ParameterLabelTables()) {
        const auto original = tables[k];
        labels.assign(original.begin(), original.end());
        labels.erase(labels.begin() + static_cast<long>(dropped));
        tables[k] = std::span<const char* const>(labels);
    }
    std::vector<const char*> labels;
    TParameterLabelTables tables;
};

TEST(DataAwareTypes, StartUpCheckReportsTheFirstTableOutOfStep) {
    // _iDummy5 is 1305 and its range starts at 275, so its label sits at index 1030. With entry
    // 500 gone, later labels move down by one and index 1030 holds "_iDummy6". The temporary lives
    // until the end of the full expression, so its span stays valid during the call.
    EXPECT_EQ(CheckLabelTables(ShiftedTables(1, 500).tables),
              AnsiString("DESIGN TIME ERROR\r\n"
                         "Integer parameter string list \"IntParmLabel\" is out of sync.\r\n"
                         "IntParmLabel[_iDummy5] = \"_iDummy6\"."));
    // The drop must come before the marker to be noticed: szDummy5 is 265, index 264, and entry 3
    // lies well ahead of it.
    EXPECT_EQ(CheckLabelTables(ShiftedTables(0, 3).tables),
              AnsiString("DESIGN TIME ERROR\r\n"
                         "String parameter string list \"SzParmLabel\" is out of sync.\r\n"
                         "SzParmLabel[szDummy5] = \"szDummy6\"."));
    // The message spells some markers with an underscore the label lacks.
    EXPECT_EQ(CheckLabelTables(ShiftedTables(6, 0).tables),
              AnsiString("DESIGN TIME ERROR\r\n"
                         "XYZ array parameter string list \"XYZParmLabel\" is out of sync.\r\n"
                         "XYZParmLabel[_xyzDummy5] = \"xyzDummy6\"."));
    // The last label dropped: the marker falls off the table's end.
    EXPECT_EQ(CheckLabelTables(ShiftedTables(7, 22).tables),
              AnsiString("DESIGN TIME ERROR\r\n"
                         "Void pointer parameter string list \"VPArrayLabel\" is out of sync.\r\n"
                         "VPArrayLabel[_vpaDummy1] = \"Unlabeled Identifier\"."));

    // The report reaches the user as one message box.
    {
        // The recorder lives only in this block, so it holds just the messages from the two calls
        // below.
        qvtest::MessageRecorder messages;
        ReportLabelTables(ShiftedTables(1, 500).tables);
        // The intact tables must add nothing, which is why the count below stays at one.
        ReportLabelTables(ParameterLabelTables());
        // An assertion that stops the test, since the next line reads the first message.
        ASSERT_EQ(messages.shown.size(), 1u);
        // Pos gives 0 when the text is absent, so any other value means it was found.
        EXPECT_NE(messages.shown[0].Pos("IntParmLabel[_iDummy5] = \"_iDummy6\"."), 0);
    }

    // Only the first table out of step is reported.
    ShiftedTables both(3, 0);
    // `arrays` has to stay a named object: the span copied from it into `both` still points to its
    // labels.
    const ShiftedTables arrays(5, 0);
    both.tables[5] = arrays.tables[5];
    // Table 3 comes before table 5, so the Boolean table is named and the parameter array table is
    // not mentioned.
    EXPECT_NE(CheckLabelTables(both.tables).Pos("\"BoolParmLabel\""), 0);
    EXPECT_EQ(CheckLabelTables(both.tables).Pos("PAParmLabel"), 0);
}

} // namespace
