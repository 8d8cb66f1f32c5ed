/*
 * Exercises DAT::TParameter, a set of values keyed by integer identifiers, where the identifier's
 * numeric range fixes the kind: text, integer, double, boolean, nested set, array of sets, dataset
 * or blob. The tests store values through the SetParameter overloads, read them back through the
 * getters, and compare the order in which GetValidEnums lists the identifiers. Failed calls are
 * checked by the message of the exception, which names the kind the identifier belongs to. The
 * later tests build trees of sets under paNodes and cover flattening, merging, searching and the
 * home index, which redirects reads and writes from the set itself into its nodes.
 */
#include "BasePack/DataFile/Parameter.h"

#include <gtest/gtest.h>

#include <functional>

#include "DataFileTestSupport.h"
#include "platform/rtl/Classes.h"

namespace {

using namespace DAT;

// The full text of the TKZExceptions that `f` throws.
AnsiString ErrorOf(const std::function<void()>& f) {
    // Catches TKZExceptions alone, so an exception of another type still fails the calling test.
    // The fallback text differs from the messages the tests expect, so a call that wrongly
    // succeeds shows up in the comparison.
    try {
        f();
    } catch (TKZExceptions& e) {
        return e.GetErrorMessage();
    }
    return "(nothing thrown)";
}

// Lists the identifiers the set holds, grouped by kind. An entry counts even when IsValid rejects
// its value, as with stored empty text, so this shows what is stored, not what is usable.
std::vector<TDataAwareTypes> Ids(const TParameter& p) {
    std::vector<TDataAwareTypes> ids;
    p.GetValidEnums(ids);
    return ids;
}

// Builds a set with a single integer, used as an element for paNodes. Distinct values let a test
// tell which element it got back.
TParameter Node(TDataAwareTypes id, int value) {
    TParameter node;
    node.SetParameter(id, value);
    return node;
}

// A getter without a default throws on an absent value, while the overload with a default returns
// that default. The home index starts at -1, which means no home node.
TEST(Parameter, NewSetHasNothing) {
    const TParameter p;
    EXPECT_EQ(ErrorOf([&] { p.GetIParameter(iTabSelection); }),
              AnsiString("Invalid Read Parameter, \"Integer\""));
    EXPECT_EQ(p.GetIParameter(iTabSelection, 0), 0);
    EXPECT_FALSE(p.Isvalid(iTabSelection));
    EXPECT_EQ(p.GetLinearHomeIdx(), -1);
    EXPECT_EQ(p.GetBlockSize(), 0);
    EXPECT_TRUE(Ids(p).empty());
}

// The second write finds the existing entry and overwrites it, so one identifier remains with
// value 5 and no duplicate 2 lies behind it.
TEST(Parameter, SetterReplacesTheFirstEntry) {
    TParameter p;
    p.SetParameter(iTabSelection, 2);
    p.SetParameter(iTabSelection, 5);
    EXPECT_EQ(Ids(p), std::vector<TDataAwareTypes>{iTabSelection});
    EXPECT_EQ(p.GetIParameter(iTabSelection), 5);
}

// One value of each kind goes in and comes out unchanged. The overload is chosen by the argument
// types: a size and a pointer store a blob, a set and an index store an array element.
TEST(Parameter, EveryKindRoundTrips) {
    TParameter nested;
    nested.SetParameter(szTestMethod, "inner");
    TXYZArray array;
    array.push_back(1.0, 2.0);
    const uint8_t blob[3] = {1, 2, 3};

    TParameter p;
    p.SetParameter(szTestMethod, "Gain");
    p.SetParameter(iTabSelection, -7);
    p.SetParameter(dStartFreqMHz, 2450.5);
    p.SetParameter(bAverageOn, true);
    p.SetParameter(tpSettings, nested);
    p.SetParameter(xyzOutputPointsArray, array);
    p.SetParameter(vpaGraphSettings, 3, const_cast<uint8_t*>(blob));
    // Written last but expected sixth in the list, before the dataset and the blob, which shows
    // that the order follows the kinds and not the calls.
    p.SetParameter(paEquipmentList, nested, 0);

    EXPECT_EQ(p.GetSzParameter(szTestMethod), "Gain");
    EXPECT_EQ(p.GetASParameter(szTestMethod), AnsiString("Gain"));
    EXPECT_EQ(p.GetIParameter(iTabSelection), -7);
    EXPECT_EQ(p.GetDParameter(dStartFreqMHz), 2450.5);
    EXPECT_TRUE(p.GetBParameter(bAverageOn));
    TParameter nestedOut;
    p.GetParameter(tpSettings, nestedOut);
    EXPECT_EQ(nestedOut, nested);
    TXYZArray arrayOut;
    p.GetParameter(xyzOutputPointsArray, arrayOut);
    EXPECT_EQ(arrayOut, array);
    EXPECT_EQ(p.GetVPSize(vpaGraphSettings), 3u);
    // One byte longer than the blob: the fourth 9 must survive, since the getter copies just the
    // three stored bytes. It takes no buffer size, so the caller has to provide at least GetVPSize
    // bytes.
    uint8_t buffer[4] = {9, 9, 9, 9};
    EXPECT_EQ(p.GetParameter(vpaGraphSettings, static_cast<void*>(buffer)), buffer);
    EXPECT_EQ(buffer[0], 1);
    EXPECT_EQ(buffer[2], 3);
    EXPECT_EQ(buffer[3], 9);
    EXPECT_EQ(p.GetPAPSize(paEquipmentList), 1);

    // Kind by kind in kind order.
    EXPECT_EQ(Ids(p), (std::vector<TDataAwareTypes>{szTestMethod, iTabSelection, dStartFreqMHz,
                                                    bAverageOn, tpSettings, paEquipmentList,
                                                    xyzOutputPointsArray, vpaGraphSettings}));
}

// Each setter checks the identifier's range before it stores anything. The cases sit on both sides
// of the borders: 274 is the last text identifier and 275 the first integer; 1310 starts the
// doubles, 1873 the booleans, 2106 the nested sets, 2119 the arrays and 2140 the datasets. The
// message names the kind of the identifier, not that of the setter called, so an integer written
// to 20 reports "String".
TEST(Parameter, SettersCheckTheKindOfTheIdentifier) {
    TParameter p;
    TParameter set;
    struct Case {
        std::function<void()> call;
        const char* text;
    };
    const Case cases[] = {
        {[&] { p.SetParameter(1000, std::string("x")); }, "Invalid Write Parameter, \"Integer\""},
        {[&] { p.SetParameter(20, 5); }, "Invalid Write Parameter, \"String\""},
        {[&] { p.SetParameter(0, std::string("x")); }, "Invalid Write Parameter, \"Nothing\""},
        {[&] { p.SetParameter(275, std::string("x")); }, "Invalid Write Parameter, \"Integer\""},
        {[&] { p.SetParameter(274, 1); }, "Invalid Write Parameter, \"String\""},
        {[&] { p.SetParameter(1310, 1); }, "Invalid Write Parameter, \"Double\""},
        {[&] { p.SetParameter(1309, 1.5); }, "Invalid Write Parameter, \"Integer\""},
        {[&] { p.SetParameter(1873, 1.5); }, "Invalid Write Parameter, \"Boolean\""},
        {[&] { p.SetParameter(1872, true); }, "Invalid Write Parameter, \"Double\""},
        {[&] { p.SetParameter(2106, true); }, "Invalid Write Parameter, \"Parameter\""},
        {[&] { p.SetParameter(2105, set); }, "Invalid Write Parameter, \"Boolean\""},
        {[&] { p.SetParameter(2119, set); }, "Invalid Write Parameter, \"Parameter Array\""},
        {[&] { p.SetParameter(2118, set, 0); }, "Invalid Write Parameter, \"Parameter\""},
        {[&] { p.SetParameter(2140, set, 0); }, "Invalid Write Parameter, \"Dataset\""},
        {[&] { p.SetParameter(2139, TXYZArray()); },
         "Invalid Write Parameter, \"Parameter Array\""},
        {[&] { p.SetParameter(-3, 1); }, "Invalid Write Parameter, \"Negative Undefined Type\""},
        // A negative element index has no element to replace.
        {[&] { p.SetParameter(paNodes, set, -1); }, "Invalid Write Parameter, \"Parameter Array\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ErrorOf(c.call), AnsiString(c.text)) << c.text;
    // The same set served all the cases, so a single entry left behind by a failed setter would
    // show here.
    EXPECT_TRUE(Ids(p).empty()) << "nothing is stored when a setter throws";
}

// The dataset setter has no upper limit at 2170 or 2200, although 2170 also lies in the range the
// blob setter accepts. The overload decides which list receives the value, while IsValid picks the
// list from the identifier, so the two can disagree.
TEST(Parameter, DatasetsTakeEveryIdentifierFrom2140Up) {
    TParameter p;
    p.SetParameter(2170, TXYZArray());
    p.SetParameter(2200, TXYZArray());
    EXPECT_EQ(Ids(p), (std::vector<TDataAwareTypes>{2170, 2200}));
    // Stored among the datasets, so not a valid blob.
    EXPECT_FALSE(p.IsValid(2170));
    TXYZArray out;
    EXPECT_NO_THROW(p.GetParameter(2200, out));
}

// Blobs are inserted by identifier, unlike integers, which keep the order of their first write:
// 2180, 2168, 2175 go in and 2168, 2175, 2180 come out.
TEST(Parameter, BlobSetterKeepsAscendingOrderAndIgnoresEmptyBlobs) {
    TParameter p;
    uint8_t data[4] = {1, 2, 3, 4};
    p.SetParameter(2180, 1, data);
    p.SetParameter(2168, 2, data);
    p.SetParameter(2175, 3, data);
    EXPECT_EQ(Ids(p), (std::vector<TDataAwareTypes>{2168, 2175, 2180}));

    // Size 0 is neither an error nor a way to delete: 2170 is not created, and 2168 keeps its two
    // bytes. Removing a blob takes ClearParameter.
    p.SetParameter(2170, 0, data);
    p.SetParameter(2168, 0, data); // an existing blob stays as it is
    EXPECT_EQ(Ids(p), (std::vector<TDataAwareTypes>{2168, 2175, 2180}));
    EXPECT_EQ(p.GetVPSize(2168), 2u);

    // 2150 lies below the blob range and 2190 just above it. The message differs from that of the
    // other setters, and GetVPSize then answers 0 for an identifier without a blob instead of
    // throwing.
    EXPECT_EQ(ErrorOf([&] { p.SetParameter(2150, 4, data); }),
              AnsiString("Invalid index for VPArray type"));
    EXPECT_EQ(ErrorOf([&] { p.SetParameter(2190, 4, data); }),
              AnsiString("Invalid index for VPArray type"));
    EXPECT_EQ(p.GetVPSize(2150), 0u);
    EXPECT_EQ(p.GetVPSize(2170), 0u);
}

// The getter replaces the content of the stream instead of appending: "xy" is gone and the size is
// that of the blob. The position stays at 2, where the Write left it, so a caller that wants to
// read the blob from its start has to seek there first.
TEST(Parameter, BlobIntoMemoryStream) {
    TParameter p;
    uint8_t data[3] = {0xA, 0xB, 0xC};
    p.SetParameter(vpaTableSettings, 3, data);

    TMemoryStream stream;
    stream.Write("xy", 2);
    p.GetParameter(vpaTableSettings, &stream);
    EXPECT_EQ(stream.GetSize(), 3);
    EXPECT_EQ(stream.GetPosition(), 2) << "the position is not moved";
    EXPECT_EQ(stream.Memory()[0], 0xA);
    EXPECT_EQ(stream.Memory()[2], 0xC);

    // An absent blob leaves stream and buffer untouched and raises nothing.
    TMemoryStream other;
    other.Write("abcd", 4);
    p.GetParameter(vpaGraphSettings, &other);
    EXPECT_EQ(other.GetSize(), 4);
    uint8_t buffer[2] = {7, 7};
    p.GetParameter(vpaGraphSettings, static_cast<void*>(buffer));
    EXPECT_EQ(buffer[0], 7);
}

// The text getter fails on an integer identifier even though a value is stored there; nothing is
// converted between kinds. The other calls ask for absent values with the matching getter and get
// the message of their own kind.
TEST(Parameter, GettersFindOnlyTheirOwnKind) {
    TParameter p;
    p.SetParameter(iTabSelection, 3);
    std::string text;
    EXPECT_EQ(ErrorOf([&] { p.GetParameter(iTabSelection, text); }),
              AnsiString("Invalid Read Parameter, \"Integer\""));
    EXPECT_EQ(ErrorOf([&] { p.GetDParameter(dStartFreqMHz); }),
              AnsiString("Invalid Read Parameter, \"Double\""));
    EXPECT_EQ(ErrorOf([&] { p.GetBParameter(bAverageOn); }),
              AnsiString("Invalid Read Parameter, \"Boolean\""));
    TParameter nested;
    EXPECT_EQ(ErrorOf([&] { p.GetParameter(tpSettings, nested); }),
              AnsiString("Invalid Read Parameter, \"Parameter\""));
    TXYZArray array;
    EXPECT_EQ(ErrorOf([&] { p.GetParameter(xyzOutputPointsArray, array); }),
              AnsiString("Invalid Read Parameter, \"Dataset\""));
    EXPECT_EQ(ErrorOf([&] { p.GetASParameter(szIUTModel); }),
              AnsiString("Invalid Read Parameter, \"String\""));
}

// Storing empty text creates an entry, but validity also asks for a non-empty text. So the plain
// getter returns "" without throwing, while the overloads with a default treat the entry as unset
// and return "dflt".
TEST(Parameter, EmptyTextIsStoredButNotValid) {
    TParameter p;
    p.SetParameter(szIUTManufacturer, std::string());
    EXPECT_FALSE(p.IsValid(szIUTManufacturer));
    EXPECT_FALSE(p.Isvalid(szIUTManufacturer));
    EXPECT_EQ(p.GetSzParameter(szIUTManufacturer), "");
    EXPECT_EQ(p.GetSzParameter(szIUTManufacturer, "dflt"), "dflt");
    EXPECT_EQ(p.GetASParameter(szIUTManufacturer, "dflt"), AnsiString("dflt"));
    EXPECT_EQ(Ids(p).size(), 1u);
}

// A stored 0.0 or false counts as present and wins over the default, in contrast to empty text.
// The neighbouring identifiers, which were not set, yield the defaults.
TEST(Parameter, DefaultsApplyOnlyWhenAbsent) {
    TParameter p;
    p.SetParameter(dStartFreqMHz, 0.0);
    p.SetParameter(bAverageOn, false);
    EXPECT_EQ(p.GetDParameter(dStartFreqMHz, 9.0), 0.0);
    EXPECT_EQ(p.GetBParameter(bAverageOn, true), false);
    EXPECT_EQ(p.GetDParameter(dStartFreqMHz + 1, 9.0), 9.0);
    EXPECT_EQ(p.GetBParameter(bAverageOn + 1, true), true);
}

// An empty set as element 0 is enough to make the array valid. Identifiers outside the known
// kinds, such as 0 and -1, give false here instead of the exception a setter would raise.
TEST(Parameter, IsValidLooksAtTheKindsList) {
    TParameter p;
    uint8_t data[1] = {1};
    p.SetParameter(paRanges, TParameter(), 0);
    p.SetParameter(vpaGeneric, 1, data);
    EXPECT_FALSE(p.IsValid(0));
    EXPECT_FALSE(p.IsValid(-1));
    EXPECT_TRUE(p.IsValid(paRanges));
    EXPECT_TRUE(p.IsValid(vpaGeneric));
    EXPECT_FALSE(p.IsValid(paNodes));
    EXPECT_FALSE(p.IsValid(2300));
}

TEST(Parameter, IsEqualPerKind) {
    TParameter p;
    p.SetParameter(iTabSelection, 4);
    p.SetParameter(szIUTModel, "Dipole");
    p.SetParameter(dStartFreqMHz, 0.1);
    p.SetParameter(1900, true);

    EXPECT_TRUE(p.IsEqual(iTabSelection, 4));
    EXPECT_FALSE(p.IsEqual(iTabSelection, 5));
    EXPECT_FALSE(p.IsEqual(iTabSelection + 1, 0));
    EXPECT_TRUE(p.IsEqual(szIUTModel, AnsiString("Dipole")));
    EXPECT_TRUE(p.IsEqual(szIUTModel, "Dipole"));
    EXPECT_FALSE(p.IsEqual(szIUTModel, "dipole")) << "letter case counts";
    EXPECT_TRUE(p.IsEqual(dStartFreqMHz, 0.1));
    EXPECT_FALSE(p.IsEqual(dStartFreqMHz, 0.1000000001));
    EXPECT_TRUE(p.IsEqual(1900, true));
    EXPECT_FALSE(p.IsEqual(1900, false));
    // An absent boolean compares equal to false.
    EXPECT_TRUE(p.IsEqual(1901, false));
    EXPECT_FALSE(p.IsEqual(1901, true));
    // A boolean compare of another kind's identifier is the negated argument.
    EXPECT_TRUE(p.IsEqual(iTabSelection, false));
}

// Writing index 2 of an absent array creates three elements, the first two empty. A later write to
// index 0 replaces that element and keeps the size at 3.
TEST(Parameter, ParameterArrayElementsGrowTheArray) {
    TParameter p;
    p.SetParameter(paNodes, Node(iTabSelection, 3), 2);
    ASSERT_EQ(p.GetPAPSize(paNodes), 3);
    TParameter out;
    p.GetPAParameter(paNodes, out, 0);
    EXPECT_EQ(out, TParameter());
    p.GetPAParameter(paNodes, out, 2);
    EXPECT_EQ(out.GetIParameter(iTabSelection), 3);

    p.SetParameter(paNodes, Node(iTabSelection, 4), 0);
    EXPECT_EQ(p.GetPAParameter(paNodes, 0)->GetIParameter(iTabSelection), 4);
    EXPECT_EQ(p.GetPAPSize(paNodes), 3);

    // Reading into a set throws for an index outside 0 to 2 or for an absent array.
    EXPECT_EQ(ErrorOf([&] { p.GetPAParameter(paNodes, out, 3); }),
              AnsiString("Invalid Read Parameter, \"Parameter Array\""));
    EXPECT_EQ(ErrorOf([&] { p.GetPAParameter(paNodes, out, -1); }),
              AnsiString("Invalid Read Parameter, \"Parameter Array\""));
    EXPECT_EQ(ErrorOf([&] { p.GetPAParameter(paRanges, out, 0); }),
              AnsiString("Invalid Read Parameter, \"Parameter Array\""));
    // The overload that returns a pointer answers nullptr instead, also for an identifier of
    // another kind, so its callers must check the result before using it.
    EXPECT_EQ(p.GetPAParameter(paNodes, 3), nullptr);
    EXPECT_EQ(p.GetPAParameter(paRanges, 0), nullptr);
    EXPECT_EQ(p.GetPAParameter(xyzOutputPointsArray, 0), nullptr);
    EXPECT_EQ(p.GetPAPSize(iTabSelection), 0);
}

// Removing something that is not there is silently accepted, whether the identifier is absent, 0
// or beyond the known ranges.
TEST(Parameter, ClearParameterAndClearPANode) {
    TParameter p;
    p.SetParameter(iTabSelection, 1);
    p.SetParameter(szTestMethod, "x");
    p.ClearParameter(iTabSelection);
    p.ClearParameter(iTabSelection); // absent: nothing happens
    p.ClearParameter(0);
    p.ClearParameter(5000);
    EXPECT_EQ(Ids(p), std::vector<TDataAwareTypes>{szTestMethod});

    // Removing the only element removes the array itself.
    p.SetParameter(paNodes, Node(iTabSelection, 1), 0);
    p.ClearPANode(paNodes, 0);
    EXPECT_EQ(p.GetPAPSize(paNodes), 0);
    EXPECT_FALSE(p.IsValid(paNodes));

    // The other elements close up in their order.
    for (int i = 0; i < 3; ++i)
        p.SetParameter(paNodes, Node(iTabSelection, 10 + i), i);
    // Elements hold 10, 11, 12; without index 1 they are 10, 12. Later indexes shift down by one,
    // so an index kept from before the removal may now name another element.
    p.ClearPANode(paNodes, 1);
    ASSERT_EQ(p.GetPAPSize(paNodes), 2);
    EXPECT_EQ(p.GetPAParameter(paNodes, 0)->GetIParameter(iTabSelection), 10);
    EXPECT_EQ(p.GetPAParameter(paNodes, 1)->GetIParameter(iTabSelection), 12);
    // Two elements are left, so 2 is the first index past the end. The call on iTabSelection,
    // which is no array, is ignored as well.
    p.ClearPANode(paNodes, 2); // out of range: nothing happens
    p.ClearPANode(iTabSelection, 0);
    EXPECT_EQ(p.GetPAPSize(paNodes), 2);
}

// Equality compares the lists entry by entry. Both sets hold the same two integers, but each in
// the order of its own writes, so they differ.
TEST(Parameter, EqualityNeedsTheSameOrder) {
    TParameter a;
    a.SetParameter(iTabSelection, 1);
    a.SetParameter(iTestResults, 2);
    TParameter b;
    b.SetParameter(iTestResults, 2);
    b.SetParameter(iTabSelection, 1);
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(a != b);

    TParameter c(a);
    EXPECT_TRUE(a == c);
    // Enum texts, home index and required controls are not compared.
    c.PushVEnumText(iTabSelection, "one");
    c.SetLinearHomeIdx(3);
    c.SetDAWControlRequired(szTestMethod, true);
    EXPECT_TRUE(a == c);
    // Nested values compare recursively.
    TParameter outer1, outer2;
    outer1.SetParameter(tpSettings, a);
    outer2.SetParameter(tpSettings, b);
    EXPECT_FALSE(outer1 == outer2);
}

// A copy owns its nested sets and array elements. The pointer from GetPAParameter reaches the
// stored element, so a write through it changes the copy while the original keeps 1.
TEST(Parameter, CopiesAreIndependent) {
    TParameter inner;
    inner.SetParameter(iTabSelection, 1);
    TParameter outer;
    outer.SetParameter(tpSettings, inner);
    outer.SetParameter(paNodes, inner, 0);

    // Three changes are made that could leak into the original: one through the copy's array
    // element, one to the set that was stored, and one to the copy's nested set.
    TParameter copy(outer);
    copy.GetPAParameter(paNodes, 0)->SetParameter(iTabSelection, 2);
    inner.SetParameter(iTabSelection, 3);
    copy.SetParameter(tpSettings, inner);

    TParameter out;
    outer.GetParameter(tpSettings, out);
    EXPECT_EQ(out.GetIParameter(iTabSelection), 1);
    EXPECT_EQ(outer.GetPAParameter(paNodes, 0)->GetIParameter(iTabSelection), 1);

    // A set assigned one of its own nodes, by copy and by move.
    TParameter moved(outer);
    // The source lives inside the target, so the assignment must not release the old array before
    // it has taken over the element's content. Otherwise it would read from a destroyed set.
    outer = *outer.GetPAParameter(paNodes, 0);
    EXPECT_EQ(Ids(outer), std::vector<TDataAwareTypes>{iTabSelection});
    // The same hazard by move: the old content of the target still owns the source while its lists
    // are being taken.
    moved = std::move(*moved.GetPAParameter(paNodes, 0));
    EXPECT_EQ(moved, outer);
}

// Clears the values and the marks of required controls. Enum texts and the home index survive, so
// whoever refills the set has to reset those separately if they no longer fit.
TEST(Parameter, ClearListsKeepsEnumTextsAndHome) {
    TParameter p;
    p.SetParameter(iTabSelection, 1);
    p.PushVEnumText(iTabSelection, "first");
    p.SetLinearHomeIdx(0);
    p.SetDAWControlRequired(szTestMethod, true);
    p.ClearLists();
    EXPECT_TRUE(Ids(p).empty());
    EXPECT_FALSE(p.IsDAWControlRequired(szTestMethod));
    EXPECT_EQ(p.ReturnIndexText(iTabSelection), AnsiString("first"));
    EXPECT_EQ(p.GetLinearHomeIdx(), 0);
}

// Several texts may be pushed for one identifier, and the first one is returned. With no text the
// result is an empty AnsiString, not an exception.
TEST(Parameter, EnumTexts) {
    TParameter p;
    EXPECT_EQ(p.ReturnIndexText(iTabSelection), AnsiString());
    p.PushVEnumText(iTabSelection, "a");
    p.PushVEnumText(iTabSelection, "b");
    EXPECT_EQ(p.ReturnIndexText(iTabSelection), AnsiString("a"));
    p.ClearVEnumText();
    EXPECT_EQ(p.ReturnIndexText(iTabSelection), AnsiString());
}

// Nodes are merged in index order and an identifier already taken is kept: iTabSelection comes
// from node 0 with 1, not from node 1 with 2. Node 1 still contributes the boolean that node 0
// lacks.
TEST(Parameter, ReturnAllMergedTakesTheEarliestNode) {
    TParameter a = Node(iTabSelection, 1);
    TParameter b = Node(iTabSelection, 2);
    b.SetParameter(bUseYWidthPrecision, true);
    TParameter p;
    p.SetParameter(iYAxisWidth, 99); // the top level is not part of it
    p.SetParameter(paNodes, a, 0);
    p.SetParameter(paNodes, b, 1);

    const TParameter merged = p.ReturnAllMerged();
    EXPECT_EQ(merged.GetIParameter(iTabSelection), 1);
    EXPECT_TRUE(merged.GetBParameter(bUseYWidthPrecision));
    EXPECT_FALSE(merged.Isvalid(iYAxisWidth));
}

// The tree has node 1 with child 2, followed by node 3. The list puts a node before its children
// and finishes them before the next sibling, which gives 1, 2, 3.
TEST(Parameter, MakeParmsLinearListsTheTreeDepthFirst) {
    TParameter child = Node(iTabSelection, 2);
    TParameter first = Node(iTabSelection, 1);
    first.SetParameter(paNodes, child, 0);
    TParameter p;
    p.SetParameter(paNodes, first, 0);
    p.SetParameter(paNodes, Node(iTabSelection, 3), 1);

    TParameter linear;
    p.MakeParmsLinear(linear);
    ASSERT_EQ(linear.GetPAPSize(paNodes), 3);
    int order[3];
    for (int i = 0; i < 3; ++i)
        order[i] = linear.GetPAParameter(paNodes, i)->GetIParameter(iTabSelection);
    EXPECT_EQ(order[0], 1);
    EXPECT_EQ(order[1], 2);
    EXPECT_EQ(order[2], 3);
    // Each appended node still carries its own nodes.
    EXPECT_EQ(linear.GetPAParameter(paNodes, 0)->GetPAPSize(paNodes), 1);

    // Also when the list is made into the set itself.
    p.MakeParmsLinear(p);
    EXPECT_EQ(p.GetPAPSize(paNodes), 5);
}

// On a conflict the receiver wins: iTabSelection stays 1 although the other set has 7. Missing
// values are added to the list of their kind, so the text still comes first. The receiver's mark
// for a required control does not survive the merge.
TEST(Parameter, MergeAppendsOnlyWhatIsMissing) {
    TParameter p;
    p.SetParameter(iTabSelection, 1);
    p.SetDAWControlRequired(szTestMethod, true);
    TParameter other;
    other.SetParameter(iTestResults, 2);
    other.SetParameter(iTabSelection, 7);
    other.SetParameter(szTestMethod, "m");
    p.Merge(other);
    EXPECT_EQ(p.GetIParameter(iTabSelection), 1);
    EXPECT_EQ(p.GetIParameter(iTestResults), 2);
    EXPECT_EQ(Ids(p), (std::vector<TDataAwareTypes>{szTestMethod, iTabSelection, iTestResults}));
    EXPECT_FALSE(p.IsDAWControlRequired(szTestMethod));
}

// With a home index set, an access looks in the home node first, then in the other nodes, and
// falls back to the set's own lists. A write changes the value where that search finds it.
TEST(Parameter, HomeNodeRedirectsReadsAndWrites) {
    TParameter p;
    p.SetParameter(paNodes, Node(iYAxisWidth, 5), 0);
    p.SetParameter(paNodes, Node(iTabSelection, 1), 1);
    p.SetParameter(iTabSelection, 100); // before a home exists: into the set
    p.SetLinearHomeIdx(1);

    // Node 1 is the home and holds iTabSelection, so 7 goes there. The 100 in the set's own list
    // is hidden but not changed, which the read after the home is removed confirms.
    p.SetParameter(iTabSelection, 7);
    EXPECT_EQ(p.GetPAParameter(paNodes, 1)->GetIParameter(iTabSelection), 7);
    EXPECT_EQ(p.GetIParameter(iTabSelection), 7);
    // A value other nodes hold is found in them.
    EXPECT_EQ(p.GetIParameter(iYAxisWidth), 5);
    p.SetParameter(iYAxisWidth, 6);
    EXPECT_EQ(p.GetPAParameter(paNodes, 0)->GetIParameter(iYAxisWidth), 6);
    // An identifier no node holds is written into the set itself.
    p.SetParameter(iTestResults, 3);
    EXPECT_FALSE(p.GetPAParameter(paNodes, 0)->IsValid(iTestResults));
    EXPECT_FALSE(p.GetPAParameter(paNodes, 1)->IsValid(iTestResults));
    EXPECT_EQ(p.GetIParameter(iTestResults), 3);
    EXPECT_TRUE(p.IsEqual(iTabSelection, 7));
    EXPECT_TRUE(p.Isvalid(iYAxisWidth));

    // Starts at a value that is neither an index nor the -1 for a miss, so the checks prove that
    // the call wrote it. The search covers the nodes alone: iTestResults sits in the set itself
    // and is reported as not found.
    int node = -2;
    EXPECT_TRUE(p.IsValidAnywhere(iTabSelection, node));
    EXPECT_EQ(node, 1);
    EXPECT_TRUE(p.IsValidAnywhere(iYAxisWidth, node));
    EXPECT_EQ(node, 0);
    EXPECT_FALSE(p.IsValidAnywhere(iTestResults, node));
    EXPECT_EQ(node, -1);

    // Without a home, reads return to the set's own list, and IsValidAnywhere answers false with
    // -1 even though that list holds the identifier.
    p.SetLinearHomeIdx(-1);
    EXPECT_EQ(p.GetIParameter(iTabSelection), 100);
    EXPECT_FALSE(p.IsValidAnywhere(iTabSelection, node));
    EXPECT_EQ(node, -1);
}

// SetLinearHomeIdx accepts an index without checking it: with one node, 1 is already past the end.
// The error appears at the next access that goes through the home, so it can surface far from the
// call that caused it.
TEST(Parameter, HomeIndexPastTheNodesFailsWithCode9) {
    TParameter p;
    p.SetParameter(paNodes, Node(iTabSelection, 1), 0);
    p.SetLinearHomeIdx(1);
    const AnsiString text("Invalid Read Parameter, \"Parameter Array\"");
    EXPECT_EQ(ErrorOf([&] { p.Isvalid(iTabSelection); }), text);
    EXPECT_EQ(ErrorOf([&] { p.GetIParameter(iTabSelection); }), text);
    EXPECT_EQ(ErrorOf([&] { p.SetParameter(iTabSelection, 1); }), text);
    int node = 0;
    EXPECT_EQ(ErrorOf([&] { p.IsValidAnywhere(iTabSelection, node); }), text);
    // The set's own lists need no home.
    EXPECT_FALSE(p.IsValid(iTabSelection));
}

// Nodes 0 and 2 both carry "A", and the later one becomes the home. Without a match the index
// falls back to -1, so a failed search also drops the former home.
TEST(Parameter, SetLinearHomeIdxByTextTakesTheLastMatch) {
    TParameter a, b, c;
    a.SetParameter(szIdString, "A");
    b.SetParameter(szIdString, "B");
    c.SetParameter(szIdString, "A");
    TParameter p;
    p.SetParameter(paNodes, a, 0);
    p.SetParameter(paNodes, b, 1);
    p.SetParameter(paNodes, c, 2);
    p.SetLinearHomeIdx("A", szIdString);
    EXPECT_EQ(p.GetLinearHomeIdx(), 2);
    p.SetLinearHomeIdx("none", szIdString);
    EXPECT_EQ(p.GetLinearHomeIdx(), -1);
}

// Two nodes are named "deep": one nested in node 0, the other being node 1 itself. The search
// enters a node's children before it moves to the next sibling, so the nested one with value 9 is
// found.
TEST(Parameter, GetNodeSearchesDepthFirst) {
    TParameter deep;
    deep.SetParameter(szIdString, "deep");
    deep.SetParameter(iTabSelection, 9);
    TParameter first;
    first.SetParameter(szIdString, "first");
    first.SetParameter(paNodes, deep, 0);
    TParameter second;
    second.SetParameter(szIdString, "deep");
    second.SetParameter(iTabSelection, 2);
    TParameter p;
    p.SetParameter(paNodes, first, 0);
    p.SetParameter(paNodes, second, 1);

    bool found = false;
    TParameter* node = p.GetNode("deep", found, szIdString);
    ASSERT_TRUE(found);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetIParameter(iTabSelection), 9) << "the nested node comes first";
    node->SetParameter(iTabSelection, 10); // the stored node itself
    EXPECT_EQ(
        p.GetPAParameter(paNodes, 0)->GetPAParameter(paNodes, 0)->GetIParameter(iTabSelection), 10);

    // Each search here starts with the flag cleared. The nested node now holds 10, so 2 matches
    // node 1, and nodes without iTabSelection are passed over without an exception.
    found = false;
    EXPECT_EQ(p.GetNode(2, found, iTabSelection)->GetASParameter(szIdString), AnsiString("deep"));
    found = false;
    EXPECT_EQ(p.GetNode("nowhere", found, szIdString), nullptr);
    EXPECT_FALSE(found);

    TParameter out;
    found = false;
    // The const overload copies the match into a set of the caller instead of returning a pointer.
    // The copy includes the node's own children, so one nested node is expected.
    const TParameter& constant = p;
    EXPECT_TRUE(constant.GetNode(out, "first", found, szIdString));
    EXPECT_EQ(out.GetPAPSize(paNodes), 1);
    found = false;
    EXPECT_FALSE(constant.GetNode(out, "nowhere", found, szIdString));
}

} // namespace
