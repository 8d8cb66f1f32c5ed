/*
 * Checks the two text listings a tree of TXYZArray nodes can print: the branch listing, taken as
 * lines from Branches() or written by PrintBranches(), and the tagged listing of
 * PrintTaggedBranches(). Trees are built from the leaves upward, their axes get fixed captions
 * through Describe(), and the output is compared with literal text, blanks and trailing separators
 * included. PrintTaggedBranches() also leaves its last header in the tree's Name, so a second run
 * on the same tree depends on the first.
 */
#include "BasePack/XYZArray/XYZArray.h"

#include "platform/rtl/SysUtils.h"
#include "tests/support/CommonTest.h"
#include "tests/support/TestTrees.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// Captions of user labels are the label itself, so the texts below are
// independent of the name tables.
void Describe(TAxisInfo& axis, const AnsiString& label, int32_t flags = 0) {
    // The flags given here come back as the decimal number behind "AxisFlags" in the branch
    // listing.
    axis.SetAxisInfo(DT_UserLabel, UT_None, UM_None, flags);
    axis.SetLabel(label);
}

// The curve gets its numbers for X and Y only. C is still captioned, because the listing prints a
// C line for it with an empty value list.
TXYZArray Leaf(const std::vector<double>& xs, const std::vector<double>& ys, int32_t xFlags = 0,
               int32_t yFlags = 0) {
    TXYZArray leaf = xyztest::pushed::Curve(xs, ys);
    Describe(leaf.X, "Ang", xFlags);
    Describe(leaf.Y, "Gain", yFlags);
    Describe(leaf.C, "S");
    return leaf;
}

// Frequency 1.5 over polarisations 1 and 2 over angles.
TXYZArray SmallTree() {
    // The two leaves differ in length and only the first has flags, so a listing that mixed up the
    // children would show. In the expected text AF_Logarithmic appears as 64, AF_Decibel as 1 and
    // AF_Imaginary as 4.
    TXYZArray branch = xyztest::pushed::Level(
        {1, 2}, {Leaf({0, 90}, {-1.25, 3}, AF_Logarithmic, AF_Decibel), Leaf({0}, {7})});
    Describe(branch.X, "Pol", AF_Imaginary);
    branch.Y.SetAxisFlags(AF_Real); // shown on the branch's line, not X's
    TXYZArray root = xyztest::pushed::Level({1.5}, {branch});
    Describe(root.X, "Freq");
    return root;
}

// Plain strings let gtest compare whole listings and print the differing line.
std::vector<std::string> Lines(const std::vector<AnsiString>& lines) {
    std::vector<std::string> out;
    for (const AnsiString& line : lines)
        out.push_back(line.std_str());
    return out;
}

class Dump : public qvtest::FullStopDecimals {};

TEST_F(Dump, BranchListingOfASmallTree) {
    // Each level down adds a tab. A child's line opens with its parent's x value twice, first as a
    // plain number and then as a formatted value, hence "1.5 1.5" and "1 1".
    const std::vector<std::string> expected = {
        "ROOT Node: 1 Freq AxisFlags 0",
        "\tX[i]: 1.5, ",
        "\t\t1.5 1.5     this node is a BRANCHING node of type 1 Pol AxisFlags 4",
        "\t\tX[i]: 1, 2, ",
        "\t\t\t1 1     this node is a LEAF of type 1 Ang and 1 Gain AxisFlags 64",
        "\t\t\t     X[i]: 0, 90, ",
        "\t\t\t     Y 1 Label: Gain AxisFlags 1 Values: -1.25, 3, ",
        "\t\t\t     C 1 Label: S AxisFlags 0 Values: ",
        "\t\t\t2 2     this node is a LEAF of type 1 Ang and 1 Gain AxisFlags 0",
        "\t\t\t     X[i]: 0, ",
        "\t\t\t     Y 1 Label: Gain AxisFlags 0 Values: 7, ",
        "\t\t\t     C 1 Label: S AxisFlags 0 Values: ",
    };
    const TXYZArray tree = SmallTree();
    EXPECT_EQ(Lines(tree.Branches()), expected);

    // PrintBranches() has to give the same lines as Branches(), each closed by one newline, the
    // last included.
    std::ostringstream out;
    tree.PrintBranches(out);
    std::string joined;
    for (const std::string& line : expected)
        joined += line + "\n";
    EXPECT_EQ(out.str(), joined);
}

TEST_F(Dump, BranchListingOfALeafRoot) {
    // A leaf as root has no parent value to show, so the line naming a node as LEAF is missing and
    // the Y and C lines start with blanks instead of tabs.
    TXYZArray leaf;
    leaf.push_back(1, 5);
    leaf.push_back(2, 6);
    Describe(leaf.X, "X");
    Describe(leaf.Y, "Y");
    Describe(leaf.C, "C");
    const std::vector<std::string> expected = {
        "ROOT Node: 1 X AxisFlags 0",
        "\tX[i]: 1, 2, ",
        "     Y 1 Label: Y AxisFlags 0 Values: 5, 6, ",
        "     C 1 Label: C AxisFlags 0 Values: ",
    };
    EXPECT_EQ(Lines(leaf.Branches()), expected);
}

TEST_F(Dump, ValueLinesShowTenValuesAndXLinesAll) {
    TXYZArray leaf;
    std::string xs;
    // Twelve points give x values 0 to 11 and y values 100 to 111. The X line must hold all
    // twelve, while the Y line stops after the tenth, 109.
    for (int i = 0; i < 12; ++i) {
        leaf.push_back(i, 100 + i);
        xs += std::to_string(i) + ", ";
    }
    const std::vector<AnsiString> lines = leaf.Branches();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1].std_str(), "\tX[i]: " + xs);
    const std::string y = lines[2].std_str();
    EXPECT_NE(y.find("Values: 100, 101, 102, 103, 104, 105, 106, 107, 108, 109, "),
              std::string::npos);
    EXPECT_EQ(y.find("110"), std::string::npos);

    TXYZArray c;
    // Eleven complex values, so the one numbered 10 must be cut off. The pairs follow each other
    // without a separator.
    for (int i = 0; i < 11; ++i)
        c.push_back(i, std::complex<double>(i, -0.5));
    const std::string cLine = c.Branches()[3].std_str();
    EXPECT_NE(cLine.find("Values: (0, -0.5)(1, -0.5)(2, -0.5)"), std::string::npos);
    EXPECT_NE(cLine.find("(9, -0.5)"), std::string::npos);
    EXPECT_EQ(cLine.find("(10, -0.5)"), std::string::npos);
}

TEST_F(Dump, NumbersFollowTheDecimalSeparatorFormattedValuesDoNot) {
    // The separator is global state read while the listing is made, so it is set before Branches()
    // runs. In "1,5 1.5" the plain number follows it and the formatted value keeps its full stop.
    FormatSettings.DecimalSeparator = ',';
    const std::vector<AnsiString> lines = SmallTree().Branches();
    EXPECT_EQ(lines[1].std_str(), "\tX[i]: 1,5, ");
    EXPECT_EQ(lines[2].std_str().substr(0, 9), "\t\t1,5 1.5");
}

TEST_F(Dump, ShortFormattedValueKeepsTenCharacters) {
    TXYZArray root;
    root.push_back(0, Leaf({1}, {2}));
    // With this data type the x value 0 is formatted as a text of nine characters and a blank.
    // Five more blanks precede "this node" as on other lines, which makes six in a row.
    root.X.SetDataType(DT_PointValues);
    const std::vector<AnsiString> lines = root.Branches();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[2].std_str().substr(0, 29), "\t\t0 Tot. Rad.      this node ");
}

// ---------------------------------------------------------------------------
// Tagged listing

TEST_F(Dump, TaggedListingSharesHeadersAndRemembersTheLast) {
    // The tree is not const, since the listing stores its header in Name. Both leaves have the
    // same captions, so one header serves all three value lines.
    TXYZArray tree = SmallTree();
    std::ostringstream out;
    tree.PrintTaggedBranches(out);
    EXPECT_EQ(out.str(), "Freq, Pol, Ang, Gain\n"
                         "1.5, 1, 0 ,-1.25\n"
                         "1.5, 1, 90 ,3\n"
                         "1.5, 2, 0 ,7\n");
    EXPECT_EQ(tree.Name, AnsiString("Freq, Pol, Ang, Gain"));

    // The header of the previous run is still in Name.
    std::ostringstream again;
    tree.PrintTaggedBranches(again);
    EXPECT_EQ(again.str(), "1.5, 1, 0 ,-1.25\n"
                           "1.5, 1, 90 ,3\n"
                           "1.5, 2, 0 ,7\n");
}

TEST_F(Dump, TaggedListingNewHeaderForOtherCaptionsAndEmptyLeaves) {
    // The third caption differs from leaf to leaf, Gain, Loss, Phase, so each leaf brings a new
    // header. The empty one prints its header and no value line.
    TXYZArray other = Leaf({5}, {6});
    Describe(other.Y, "Loss");
    TXYZArray empty = Leaf({}, {});
    Describe(empty.Y, "Phase");
    TXYZArray root;
    root.push_back(1, Leaf({0}, {1}));
    root.push_back(2, other);
    root.push_back(3, empty);
    Describe(root.X, "F");
    std::ostringstream out;
    root.PrintTaggedBranches(out);
    EXPECT_EQ(out.str(), "F, Ang, Gain\n"
                         "1, 0 ,1\n"
                         "F, Ang, Loss\n"
                         "2, 5 ,6\n"
                         "F, Ang, Phase\n");
}

TEST_F(Dump, TaggedListingOfALeafRootUsesTheStreamsFormatting) {
    TXYZArray leaf;
    leaf.push_back(1, 3.14159);
    leaf.push_back(2, 2.5);
    Describe(leaf.X, "X");
    Describe(leaf.Y, "Y");
    // Name already equals the header that is due. Were it compared, the heading line would be
    // missing from the output below.
    leaf.Name = "X, Y"; // not consulted for a leaf root
    std::ostringstream out;
    out.precision(3);
    leaf.PrintTaggedBranches(out);
    EXPECT_EQ(out.str(), "X, Y\n1 ,3.14\n2 ,2.5\n");
}

TEST_F(Dump, TextsAreWrittenUpToTheirFirstNul) {
    TXYZArray leaf;
    leaf.push_back(1, 2);
    Describe(leaf.X, "X");
    // The explicit length 5 keeps the NUL inside the label. In the listing the whole line ends
    // there, so the flags and values that normally follow the label are dropped too.
    Describe(leaf.Y, AnsiString(std::string("Ga\0in", 5)));
    std::ostringstream out;
    leaf.PrintBranches(out);
    EXPECT_NE(out.str().find("Label: Ga\n"), std::string::npos);
    EXPECT_EQ(out.str().find('\0'), std::string::npos);

    TXYZArray root;
    root.push_back(1, leaf);
    Describe(root.X, "R");
    std::ostringstream tagged;
    root.PrintTaggedBranches(tagged);
    EXPECT_EQ(tagged.str(), "R, X, Ga\n1, 1 ,2\n");
}

} // namespace
