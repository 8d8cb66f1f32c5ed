// Diagnostic text listings of a tree: branch by branch with the descriptions
// of every node, or the leaves' data as tagged comma-separated rows. The tree
// is only read: every axis is reached through its reading accessors so that
// a listing never unshares a body.

#include "XYZArray.h"

#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <ostream>

namespace {

AnsiString Number(double value) {
    return FloatToStr(value);
}

// The pair carries no trailing separator, so values appended one after another read "(1, 0)(0,
// 1)".
AnsiString Complex(std::complex<double> value) {
    return "(" + Number(value.real()) + ", " + Number(value.imag()) + ")";
}

// The data type is shown by its number, not by a name; the cast hands AnsiString an integer rather
// than the enumerator.
AnsiString TypeText(const TAxisInfo& axis) {
    return AnsiString(static_cast<unsigned int>(axis.GetDataType()));
}

AnsiString FlagsText(const TAxisInfo& axis) {
    return AnsiString(static_cast<int>(axis.GetAxisFlags()));
}

// Every value, each followed by ", ".
AnsiString AllValues(const TXYZNumericAxis<double>& axis) {
    // An empty axis gives an empty text, and the last value keeps its trailing ", ".
    AnsiString text;
    for (const double value : axis)
        text += Number(value) + ", ";
    return text;
}

// The pieces shared by the Y and C lines of a leaf.
AnsiString ValueLineHead(const char* name, const TAxisInfo& axis) {
    // The first literal is wrapped in an AnsiString because two plain C strings cannot be joined
    // with +.
    return AnsiString("     ") + name + " " + TypeText(axis) + " Label: " + axis.GetAxisLabel() +
           " AxisFlags " + FlagsText(axis) + " Values: ";
}

// Caps the Y and C lines only; X values go through AllValues, which lists them in full.
constexpr unsigned int kShownValues = 10;

AnsiString YLine(const TXYZArray& node) {
    AnsiString line = ValueLineHead("Y", node.Y);
    // Taking the smaller count keeps the loop inside a short axis: 3 values list 3, 500 values
    // list 10, and an empty axis leaves just the head.
    const unsigned int n = std::min(kShownValues, node.Y.size());
    for (unsigned int i = 0; i < n; ++i)
        line += Number(node.Y[i]) + ", ";
    return line;
}

AnsiString CLine(const TXYZArray& node) {
    AnsiString line = ValueLineHead("C", node.C);
    const unsigned int n = std::min(kShownValues, node.C.size());
    for (unsigned int i = 0; i < n; ++i)
        line += Complex(node.C[i]);
    return line;
}

// The formatted text of X value i; an X axis too short for its children has
// nothing to show there.
AnsiString Formatted(const TXYZNumericAxis<double>& X, unsigned int i) {
    // The range check comes before the cast, so only an index that exists on the axis reaches
    // GetFormattedData.
    return i < X.size() ? X.GetFormattedData(static_cast<int>(i)) : AnsiString();
}

// A line goes out as a C string: up to its first NUL byte.
void WriteLine(std::ostream& out, const AnsiString& line) {
    out << line.c_str() << std::endl;
}

} // namespace

// ---------------------------------------------------------------------------
// Branch listing

std::vector<AnsiString> TXYZArray::Branches() const {
    std::vector<AnsiString> lines;
    lines.push_back("ROOT Node: " + TypeText(X) + " " + X.GetAxisLabel() + " AxisFlags " +
                    FlagsText(X));
    lines.push_back("\tX[i]: " + AllValues(X));
    if (HasZAxis()) {
        ListBranch(Z, X, lines, "\t");
    } else {
        lines.push_back(YLine(*this));
        lines.push_back(CLine(*this));
    }
    return lines;
}

// The whole listing is built in memory before its first line is written.
void TXYZArray::PrintBranches(std::ostream& out) const {
    for (const AnsiString& line : Branches())
        WriteLine(out, line);
}

// The parameters Z and X hide the members of the same name. The recursion passes each child's axes
// down while the object stays the one Branches was called on, so the body must use the parameters
// to describe the current level.
void TXYZArray::ListBranch(const TXYZAxis<TXYZArray>& Z, const TXYZNumericAxis<double>& X,
                           std::vector<AnsiString>& lines, AnsiString indent) const {
    const AnsiString inner = indent + "\t";
    // Z sets the number of entries; X may be shorter, and its values are therefore tested one by
    // one below.
    const unsigned int n = Z.size();
    for (unsigned int i = 0; i < n; ++i) {
        const TXYZArray& child = Z[i];
        AnsiString head = inner;
        // "%.10s" keeps at most ten characters of the formatted text, while the plain number
        // before it is written whole.
        if (i < X.size())
            head += Number(X[i]) + " " + AnsiString::Format("%.10s", Formatted(X, i).c_str());
        else
            head += " ";
        if (child.HasZAxis()) {
            lines.push_back(head + "     this node is a BRANCHING node of type " +
                            TypeText(child.X) + " " + child.X.GetAxisLabel() + " AxisFlags " +
                            FlagsText(child.Y));
            lines.push_back(inner + "X[i]: " + AllValues(child.X));
            // Descends before the next sibling, so a branch's whole subtree follows its own
            // heading, one tab deeper.
            ListBranch(child.Z, child.X, lines, inner);
        } else {
            lines.push_back(head + "     this node is a LEAF of type " + TypeText(child.X) + " " +
                            child.X.GetAxisLabel() + " and " + TypeText(child.Y) + " " +
                            child.Y.GetAxisLabel() + " AxisFlags " + FlagsText(child.X));
            lines.push_back(inner + "     X[i]: " + AllValues(child.X));
            lines.push_back(inner + YLine(child));
            lines.push_back(inner + CLine(child));
        }
    }
}

// ---------------------------------------------------------------------------
// Tagged listing

void TXYZArray::PrintTaggedBranches(std::ostream& out) {
    // The first part gathers the axis labels that form the header, the second the formatted X
    // values that lead each row; both grow by one column per level.
    const std::pair<AnsiString, AnsiString> tag(X.GetAxisLabel() + ", ", AnsiString());
    if (HasZAxis()) {
        ListTaggedBranch(out, Z, X, tag);
        return;
    }
    WriteLine(out, X.GetAxisLabel() + ", " + Y.GetAxisLabel());
    // X sets the row count here: a row without a Y value still shows its X text and the comma.
    const unsigned int n = X.size();
    for (unsigned int i = 0; i < n; ++i) {
        out << (Formatted(X, i) + " ,").c_str();
        if (i < Y.size())
            out << Y[i];
        out << std::endl;
    }
}

void TXYZArray::ListTaggedBranch(std::ostream& out, const TXYZAxis<TXYZArray>& Z,
                                 const TXYZNumericAxis<double>& X,
                                 std::pair<AnsiString, AnsiString> tag) {
    // Each child's tag is rebuilt from this untouched copy. Appending to tag itself would carry
    // one sibling's columns into the next: with base "A, ", children labelled B and C must give
    // "A, B, " and "A, C, ", not "A, B, C, ".
    const std::pair<AnsiString, AnsiString> base(tag);
    const unsigned int n = Z.size();
    for (unsigned int i = 0; i < n; ++i) {
        const TXYZArray& child = Z[i];
        tag.first = base.first + child.X.GetAxisLabel() + ", ";
        // When X is too short the text is empty but the ", " stays, so later columns keep their
        // place.
        tag.second = base.second + Formatted(X, i) + ", ";
        if (child.HasZAxis()) {
            ListTaggedBranch(out, child.Z, child.X, tag);
            continue;
        }
        const AnsiString header = tag.first + child.Y.GetAxisLabel();
        // Name holds the last header written. The recursion stays on one object, so leaves in
        // different branches share it, and a run of leaves with equal headers gets a single header
        // line.
        if (header != Name) {
            WriteLine(out, header);
            Name = header;
        }
        // Y sets the row count here. With a second tag part of "5, ", X text "30" and Y value 2,
        // the row reads "5, 30 ,2"; the Y number follows the stream's own formatting, not
        // FloatToStr.
        const unsigned int m = child.Y.size();
        for (unsigned int j = 0; j < m; ++j)
            out << (tag.second + Formatted(child.X, j) + " ,").c_str() << child.Y[j] << std::endl;
    }
}
