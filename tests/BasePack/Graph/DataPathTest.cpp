/*
 * Checks that a data path, a type with a list of indices, is validated, walked, mended, built,
 * cut, joined and turned into text and stream bytes as expected. The tree tests take their arrays
 * from Tree(), make a path with PathOf, run an operation and compare the entries and type that
 * remain. Nodes are compared by address where the node itself, not a copy, must come back.
 * Refusals are told apart by their message, which ThrownMessage catches. The last test drives
 * TXYZPointer, which holds a root, a target and the path between them.
 */
#include "BasePack/Graph/DataPath.h"

#include "BasePack/XYZArray/Tkzexceptions.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Filer.h"
#include "tests/support/CommonTest.h"
#include "tests/support/TestTrees.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A leaf of n points: X = base + i, Y = 10 x (base + i).
TXYZArray Leaf(unsigned int n, double base = 0) {
    return xyztest::pushed::Line(xyztest::Steps(base, 1, n), 10);
}

TXYZArray Node(const std::vector<TXYZArray>& children) {
    return xyztest::pushed::Level(children);
}

// Root with three children; child 1 has five leaves of eight points, the
// others two leaves of three.
TXYZArray Tree() {
    // The leaves start at 0, 100, 200, 300 and 400, so the X value at [1, i, k] is 100 * i + k. No
    // two leaves of the whole tree are equal, so a search by value has one answer.
    std::vector<TXYZArray> middle;
    for (int i = 0; i < 5; ++i)
        middle.push_back(Leaf(8, 100 * i));
    return Node({Node({Leaf(3), Leaf(3, 1)}), Node(middle), Node({Leaf(3, 2), Leaf(3, 3)})});
}

// SetType throws for a type outside its table, so this builds supported types only; the tests
// write an undefined path as TDataPath().
TDataPath PathOf(TXYZVariantType type, std::vector<unsigned int> entries) {
    TDataPath path;
    path.SetType(type);
    path.resize(static_cast<unsigned int>(entries.size()));
    for (unsigned int i = 0; i < entries.size(); ++i)
        path[i] = entries[i];
    return path;
}

// A plain vector lets one assertion compare length and entries together.
std::vector<unsigned int> Entries(const TDataPath& path) {
    std::vector<unsigned int> result;
    for (unsigned int i = 0; i < path.size(); ++i)
        result.push_back(path[i]);
    return result;
}

std::string MessageOf(const TKZExceptions& e) {
    return std::string(e.GetErrorMessage().c_str());
}

// Only TKZExceptions is caught, so another kind of exception escapes and fails the test. The text
// in brackets stands for a call that went through.
template <class F> std::string ThrownMessage(F f) {
    try {
        f();
    } catch (const TKZExceptions& e) {
        return MessageOf(e);
    }
    return "(nothing thrown)";
}

TEST(DataPath, SetTypeAcceptsOnlyTheTableAndKeepsThePathOnRefusal) {
    for (int type = 0; type <= 14; ++type) {
        TDataPath path = PathOf(XYZV_YArray, {4});
        // The accepted types have a gap at 5. A refused type must leave the YArray path with its
        // entry 4 as it was.
        const bool supported = (type >= 2 && type <= 4) || (type >= 6 && type <= 10);
        if (supported) {
            path.SetType(static_cast<TXYZVariantType>(type));
            EXPECT_EQ(path.GetType(), type);
        } else {
            EXPECT_EQ(ThrownMessage([&] { path.SetType(static_cast<TXYZVariantType>(type)); }),
                      "Unsupported DataPath type.")
                << type;
            EXPECT_EQ(path.GetType(), XYZV_YArray);
        }
        EXPECT_EQ(Entries(path), (std::vector<unsigned int>{4}));
    }
    EXPECT_TRUE(PathOf(XYZV_Array, {}).IsArrayType());
    EXPECT_TRUE(PathOf(XYZV_YArray, {}).IsArrayType());
    EXPECT_FALSE(PathOf(XYZV_YValue, {}).IsArrayType());
    EXPECT_FALSE(TDataPath().IsArrayType());
}

TEST(DataPath, CopiesShareTheEntriesUntilOneChanges) {
    const TDataPath a = PathOf(XYZV_Array, {1, 2});
    TDataPath b(a);
    EXPECT_FALSE(a != b);
    // Writing must give b its own entries and leave a at 1, 2.
    b[1] = 3;
    EXPECT_EQ(Entries(a), (std::vector<unsigned int>{1, 2}));
    EXPECT_TRUE(a != b);
    // Equal entries with another type still make a different path.
    TDataPath c(a);
    c.SetType(XYZV_XArray);
    EXPECT_TRUE(a != c);
}

TEST(DataPath, EmptyArrayPathAddressesTheRoot) {
    const TXYZArray root = Tree();
    const TDataPath path = PathOf(XYZV_Array, {});
    EXPECT_TRUE(path.VerifyPath(root));
    // Addresses are compared: a path with no entries returns the root itself, not a copy.
    EXPECT_EQ(&path.ApplyValidArrayPath(root), &root);
    EXPECT_EQ(&path.ApplyArrayPath(root), &root);
    int walked = -1;
    EXPECT_EQ(&path.GetPathPointer(root, &walked), &root);
    EXPECT_EQ(walked, 0);
}

TEST(DataPath, ValidWalkClampsAPrivateCopy) {
    const TXYZArray root = Tree();
    // The root has three children, so 5 is clamped to 2. ApplyValidArrayPath clamps only for its
    // own walk and the path keeps 5; ValidatePath writes 2 into the path and returns false because
    // it changed something, then true the second time.
    TDataPath path = PathOf(XYZV_Array, {5});
    EXPECT_FALSE(path.VerifyPath(root));
    EXPECT_EQ(&path.ApplyValidArrayPath(root), &root.Z[2]);
    EXPECT_EQ(Entries(path), (std::vector<unsigned int>{5}));
    EXPECT_FALSE(path.ValidatePath(root));
    EXPECT_EQ(Entries(path), (std::vector<unsigned int>{2}));
    EXPECT_TRUE(path.ValidatePath(root));

    // Surplus entries below a leaf are passed over.
    const TDataPath deep = PathOf(XYZV_Array, {1, 9, 4, 4});
    // Child 1 has five leaves, so 9 becomes 4; that leaf has no children, and the last two entries
    // go unused.
    EXPECT_EQ(&deep.ApplyValidArrayPath(root), &root.Z[1].Z[4]);
}

TEST(DataPath, ValidatePathCutsAtLeavesAndKeepsTheValueIndex) {
    const TXYZArray root = Tree();
    // unchanged is the expected return value. For 7, 9 the root clamps 7 to 2, and that child,
    // with two leaves, clamps 9 to 1. Below a leaf an array or label path is cut, while a value
    // path keeps one more entry, the value index: 1, 4, 7, 2 becomes 1, 4, 7.
    struct Case {
        TXYZVariantType type;
        std::vector<unsigned int> before;
        std::vector<unsigned int> after;
        bool unchanged;
    } cases[] = {
        {XYZV_Array, {1, 4, 2}, {1, 4}, false},
        {XYZV_XValue, {1, 4, 7, 2}, {1, 4, 7}, false},
        {XYZV_XValue, {1, 4, 2}, {1, 4, 2}, true},
        // The value index itself is not clamped.
        {XYZV_YValue, {1, 4, 99}, {1, 4, 99}, true},
        {XYZV_Array, {7, 9}, {2, 1}, false},
        {XYZV_XArray, {0, 1}, {0, 1}, true},
        {XYZV_XLabel, {2, 0, 0}, {2, 0}, false},
    };
    for (const Case& c : cases) {
        TDataPath path = PathOf(c.type, c.before);
        EXPECT_EQ(path.ValidatePath(root), c.unchanged) << path.PrintPath().c_str();
        EXPECT_EQ(Entries(path), c.after) << path.PrintPath().c_str();
        EXPECT_EQ(path.GetType(), c.type);
    }
}

TEST(DataPath, VerifyPathByType) {
    TXYZArray root = Tree();
    // A node with an X axis only at [2, 1].
    root.Z[2].Z[1].SetArrayType(XYZ_X_AXIS);
    // Inner nodes have X and Z here but no Y, so XLabel and ZLabel fit [0] and YLabel does not.
    // The last entry of a value path is an index into the data: XValue 2 is the third X value of
    // the root, 3 is past its end, and a value path without entries names no value.
    struct Case {
        TXYZVariantType type;
        std::vector<unsigned int> entries;
        bool valid;
    } cases[] = {
        {XYZV_Array, {1, 4}, true},     {XYZV_Array, {1, 5}, false},
        {XYZV_Array, {1, 4, 0}, false}, {XYZV_XArray, {2, 1}, true},
        {XYZV_YArray, {2, 1}, false},   {XYZV_YArray, {2, 0}, true},
        {XYZV_XLabel, {0}, true},       {XYZV_YLabel, {0}, false},
        {XYZV_ZLabel, {0}, true},       {XYZV_ZLabel, {0, 1}, false},
        {XYZV_XValue, {1, 4, 7}, true}, {XYZV_XValue, {1, 4, 8}, false},
        {XYZV_YValue, {0, 1, 2}, true}, {XYZV_YValue, {2, 1, 0}, false},
        {XYZV_XValue, {2}, true},       {XYZV_XValue, {3}, false},
        {XYZV_XValue, {}, false},
    };
    for (const Case& c : cases) {
        const TDataPath path = PathOf(c.type, c.entries);
        EXPECT_EQ(path.VerifyPath(root), c.valid) << path.PrintPath().c_str();
    }
    EXPECT_FALSE(TDataPath().VerifyPath(root));
}

TEST(DataPath, UncheckedWalksRefuseWhatLeadsOutOfTheTree) {
    const TXYZArray root = Tree();
    EXPECT_EQ(ThrownMessage([&] { TDataPath().GetPathPointer(root, nullptr); }),
              "DataPath is undefined.");
    EXPECT_EQ(ThrownMessage([&] { PathOf(XYZV_XValue, {1}).ApplyArrayPath(root); }),
              "DataPath is not array type.");
    // These walks throw where the validating ones clamp: 5 is one past the last of the five
    // leaves.
    EXPECT_EQ(ThrownMessage([&] {
                  PathOf(XYZV_Array, {1, 5}).ApplyArrayPath(root);
              }),
              "DataPath does not fit the array.");
    // [1][0] is a leaf, so there is no further child to step to.
    EXPECT_EQ(ThrownMessage([&] {
                  PathOf(XYZV_Array, {1, 0, 0}).GetPathPointer(root, nullptr);
              }),
              "DataPath does not fit the array.");
    // The node exists, but its three points end at index 2.
    EXPECT_EQ(ThrownMessage([&] {
                  PathOf(XYZV_YValue, {0, 0, 3}).ApplyPath(root);
              }),
              "DataPath does not fit the array.");
    // A tree that is not const takes the writable overload, which must refuse in the same way.
    TXYZArray writable = Tree();
    EXPECT_EQ(ThrownMessage([&] { PathOf(XYZV_Array, {3}).ApplyArrayPath(writable); }),
              "DataPath does not fit the array.");

    int walked = -1;
    // For a value path the walk ends at the leaf that holds the value; the last entry is no step,
    // so two steps are counted, not three.
    const TXYZArray& node = PathOf(XYZV_YValue, {1, 3, 6}).GetPathPointer(root, &walked);
    EXPECT_EQ(&node, &root.Z[1].Z[3]);
    EXPECT_EQ(walked, 2);
}

TEST(DataPath, WritableWalksUnshareOnlyTheWayTaken) {
    const TXYZArray original = Tree();
    TXYZArray copy(original);
    // The walk for writing must separate the nodes on its way from the original. This leaf starts
    // at X = 300, hence Y = 3000 in the tree left alone.
    TXYZArray& node = PathOf(XYZV_Array, {1, 3}).ApplyArrayPath(copy);
    node.Y[0] = -1;
    EXPECT_EQ(original.Z[1].Z[3].Y[0], 3000);
    EXPECT_EQ(copy.Z[1].Z[3].Y[0], -1);

    // 8 is clamped to 2, and the entry below the leaf is cut. Unlike ApplyValidArrayPath, this
    // walk leaves the mended entries in the path.
    TDataPath mend = PathOf(XYZV_Array, {8, 1, 2});
    TXYZArray& reached = mend.ApplyValidatedArrayPath(copy);
    EXPECT_EQ(&reached, &copy.Z[2].Z[1]);
    EXPECT_EQ(Entries(mend), (std::vector<unsigned int>{2, 1}));
    reached.X[0] = 55;
    EXPECT_EQ(original.Z[2].Z[1].X[0], 3);

    // With a const tree the node returned is the tree's own, and the path is still mended: 7
    // becomes 1.
    TDataPath constMend = PathOf(XYZV_YArray, {0, 7});
    EXPECT_EQ(&constMend.ApplyValidatedArrayPath(original), &original.Z[0].Z[1]);
    EXPECT_EQ(Entries(constMend), (std::vector<unsigned int>{0, 1}));
    EXPECT_EQ(ThrownMessage([&] { PathOf(XYZV_ZLabel, {}).ApplyValidatedArrayPath(copy); }),
              "DataPath is not array type.");
}

TEST(DataPath, ApplyPathYieldsWhatTheTypeAddresses) {
    TXYZArray root = Tree();
    root.Z[1].Z[2].X.SetLabel("Freq");
    root.Z[1].Z[2].Y.SetLabel("Gain");

    const TXYZVariant label = PathOf(XYZV_XLabel, {1, 2}).ApplyPath(root);
    EXPECT_EQ(label.Type, XYZV_XLabel);
    EXPECT_STREQ(label.Text.c_str(), root.Z[1].Z[2].X.GetAxisLabel().c_str());
    // The axis label may hold more than the name set above, so the name is looked for inside it.
    EXPECT_NE(std::string(label.Text.c_str()).find("Freq"), std::string::npos);
    const TXYZVariant ylabel = PathOf(XYZV_YLabel, {1, 2}).ApplyPath(root);
    EXPECT_NE(std::string(ylabel.Text.c_str()).find("Gain"), std::string::npos);

    const TXYZVariant x = PathOf(XYZV_XValue, {1, 2, 5}).ApplyPath(root);
    EXPECT_EQ(x.Type, XYZV_XValue);
    // Leaf 2 starts at 200, so index 5 is X = 205, and Y is ten times that.
    EXPECT_EQ(static_cast<double>(x), 205);
    const TXYZVariant y = PathOf(XYZV_YValue, {1, 2, 5}).ApplyPath(root);
    EXPECT_EQ(static_cast<double>(y), 2050);

    const TXYZVariant array = PathOf(XYZV_Array, {1, 2}).ApplyPath(root);
    EXPECT_TRUE(array.IsArrayType());
    EXPECT_TRUE(array.Array == root.Z[1].Z[2]);
    EXPECT_EQ(ThrownMessage([&] { TDataPath().ApplyPath(root); }), "DataPath is undefined.");
}

TEST(DataPath, ApplyPathFormatGivesTextOrNothing) {
    TXYZArray root = Tree();
    root.Z[0].X.SetLabel("Angle");
    EXPECT_STREQ(PathOf(XYZV_XValue, {1, 2, 5}).ApplyPathFormat(root).c_str(),
                 root.Z[1].Z[2].X.FormatData(205).c_str());
    EXPECT_STREQ(PathOf(XYZV_XLabel, {0}).ApplyPathFormat(root).c_str(),
                 root.Z[0].X.GetAxisLabel().c_str());
    // Where ApplyPath throws or yields no text, this form returns an empty one: index 8 is one
    // past the eight points, an array path names no single value, and an undefined path addresses
    // nothing.
    EXPECT_STREQ(PathOf(XYZV_XValue, {1, 2, 8}).ApplyPathFormat(root).c_str(), "");
    EXPECT_STREQ(PathOf(XYZV_Array, {1, 2}).ApplyPathFormat(root).c_str(), "");
    EXPECT_STREQ(TDataPath().ApplyPathFormat(root).c_str(), "");
}

TEST(DataPath, BuildPathByValueAndByAddress) {
    const TXYZArray root = Tree();
    TDataPath path;
    // The pointer form looks for this very node, the reference form for an equal one.
    ASSERT_TRUE(path.BuildPath(&root, &root.Z[1].Z[3]));
    EXPECT_EQ(path.GetType(), XYZV_Array);
    EXPECT_EQ(Entries(path), (std::vector<unsigned int>{1, 3}));

    // The root matches itself with no step taken, so the path is empty but still an array path.
    ASSERT_TRUE(path.BuildPath(root, root));
    EXPECT_EQ(path.GetType(), XYZV_Array);
    EXPECT_EQ(path.size(), 0u);

    // By value: a separately built leaf equal to the one at [0, 1].
    const TXYZArray same = Leaf(3, 1);
    ASSERT_TRUE(path.BuildPath(root, same));
    EXPECT_EQ(Entries(path), (std::vector<unsigned int>{0, 1}));

    const TXYZArray stranger = Leaf(4, 77);
    // The path starts with a type and an entry to show that a failed search clears both.
    path = PathOf(XYZV_XArray, {1});
    EXPECT_FALSE(path.BuildPath(root, stranger));
    EXPECT_EQ(path.GetType(), XYZV_Undefined);
    EXPECT_EQ(path.size(), 0u);

    // Equal to child 1 but a separate object, so the search by address does not find it.
    const TXYZArray copyOfChild = root.Z[1];
    EXPECT_FALSE(path.BuildPath(&root, &copyOfChild));
    EXPECT_FALSE(path.BuildPath(nullptr, &copyOfChild));
}

TEST(DataPath, Reshaping) {
    TDataPath value = PathOf(XYZV_YValue, {1, 2, 7});
    // The last entry of a value path is the value index: ArrayPath drops it and Tail keeps only
    // it. Both return new paths and leave the source alone.
    EXPECT_EQ(Entries(value.ArrayPath()), (std::vector<unsigned int>{1, 2}));
    EXPECT_EQ(value.ArrayPath().GetType(), XYZV_Array);
    EXPECT_EQ(Entries(value.Tail()), (std::vector<unsigned int>{7}));
    EXPECT_EQ(value.Tail().GetType(), XYZV_YValue);
    EXPECT_EQ(Entries(value), (std::vector<unsigned int>{1, 2, 7}));

    TDataPath xarray = PathOf(XYZV_XArray, {1, 2});
    // Every entry of an array path is a step to a node, so nothing is left for the tail.
    EXPECT_EQ(xarray.Tail().size(), 0u);
    xarray.ToArrayPath();
    EXPECT_EQ(Entries(xarray), (std::vector<unsigned int>{1, 2}));
    EXPECT_EQ(xarray.GetType(), XYZV_Array);

    const TDataPath four = PathOf(XYZV_XValue, {0, 1, 2, 3});
    // A count beyond the end is cut. A part that reaches the end keeps the type, since it still
    // holds the value index; one that stops before it, as in the next call, leads only to nodes
    // and becomes an array path.
    TDataPath sub = four.SubPath(1, 10);
    EXPECT_EQ(Entries(sub), (std::vector<unsigned int>{1, 2, 3}));
    EXPECT_EQ(sub.GetType(), XYZV_XValue);
    sub = four.SubPath(0, 2);
    EXPECT_EQ(Entries(sub), (std::vector<unsigned int>{0, 1}));
    EXPECT_EQ(sub.GetType(), XYZV_Array);
    // A start past the end gives an empty path with the type kept. The largest count shows that
    // start plus count must not wrap: in 32 bits 9 + 0xFFFFFFFF is 8.
    sub = four.SubPath(9, 0xFFFFFFFFu);
    EXPECT_EQ(sub.size(), 0u);
    EXPECT_EQ(sub.GetType(), XYZV_XValue);
}

TEST(DataPath, PrependAndAppend) {
    TDataPath tail = PathOf(XYZV_XValue, {4, 5});
    // The part in front leads to the node where the rest begins, so it must be a plain array path;
    // the type of the result comes from the part at the end.
    tail.Prepend(PathOf(XYZV_Array, {1, 2}));
    EXPECT_EQ(Entries(tail), (std::vector<unsigned int>{1, 2, 4, 5}));
    EXPECT_EQ(tail.GetType(), XYZV_XValue);

    TDataPath head = PathOf(XYZV_Array, {3});
    head.Append(PathOf(XYZV_YLabel, {0}));
    EXPECT_EQ(Entries(head), (std::vector<unsigned int>{3, 0}));
    EXPECT_EQ(head.GetType(), XYZV_YLabel);

    TDataPath self = PathOf(XYZV_Array, {6, 7});
    // The argument is the path being extended, so its entries must be read correctly even while it
    // grows.
    self.Append(self);
    EXPECT_EQ(Entries(self), (std::vector<unsigned int>{6, 7, 6, 7}));

    // Prepend refuses because of the type of its argument, Append because of the type of the path
    // itself; both must do so before changing anything.
    TDataPath keep = PathOf(XYZV_XArray, {9});
    EXPECT_EQ(ThrownMessage([&] { keep.Prepend(PathOf(XYZV_XArray, {1})); }),
              "Prepending a non-array data path type.");
    EXPECT_EQ(ThrownMessage([&] { keep.Append(PathOf(XYZV_Array, {1})); }),
              "Appending to a non-array data path type.");
    EXPECT_EQ(Entries(keep), (std::vector<unsigned int>{9}));
    EXPECT_EQ(keep.GetType(), XYZV_XArray);
}

TEST(DataPath, TextForms) {
    // Type letters are read in either case. An unknown type gives an undefined path, but its
    // entries are still read. An empty or non-numeric field counts as 0, so a trailing comma adds
    // an entry; 12x is read as 12, and -1 wraps to the largest 32-bit value.
    struct Case {
        const char* text;
        int type;
        std::vector<unsigned int> entries;
    } cases[] = {
        {"x,1,2", XYZV_XValue, {1, 2}},
        {"ZL,0", XYZV_ZLabel, {0}},
        {"Q,1", XYZV_Undefined, {1}},
        {"Z,1,", XYZV_Array, {1, 0}},
        {"", XYZV_Undefined, {}},
        {"ya,,3", XYZV_YArray, {0, 3}},
        {"Xl", XYZV_XLabel, {}},
        {"Y,abc,12x", XYZV_YValue, {0, 12}},
        {"Z,-1", XYZV_Array, {0xFFFFFFFFu}},
    };
    for (const Case& c : cases) {
        // Three old entries show whether reading replaces them all, even when the text is empty.
        TDataPath path = PathOf(XYZV_XArray, {5, 5, 5});
        path.SetPathString(c.text);
        EXPECT_EQ(path.GetType(), c.type) << c.text;
        EXPECT_EQ(Entries(path), c.entries) << c.text;
    }

    const TDataPath xa = PathOf(XYZV_XArray, {0, 2});
    // GetPathString gives the form that SetPathString reads back; PrintPath puts the indices in
    // brackets before the type.
    EXPECT_STREQ(xa.GetPathString().c_str(), "XA,0,2");
    EXPECT_STREQ(xa.PrintPath().c_str(), "[0][2]XArray");
    EXPECT_STREQ(PathOf(XYZV_Array, {0, 3}).GetPathString().c_str(), "Z,0,3");
    EXPECT_STREQ(PathOf(XYZV_Array, {0, 3}).PrintPath().c_str(), "[0][3]Z");
    EXPECT_STREQ(PathOf(XYZV_Array, {}).GetPathString().c_str(), "Z");
    EXPECT_STREQ(TDataPath().GetPathString().c_str(), "");
    EXPECT_STREQ(TDataPath().PrintPath().c_str(), "Undefined");

    // Every type reads back from its own text.
    for (int type : {2, 3, 4, 6, 7, 8, 9, 10}) {
        const TDataPath path = PathOf(static_cast<TXYZVariantType>(type), {3, 1});
        TDataPath back;
        back.SetPathString(path.GetPathString());
        EXPECT_FALSE(back != path) << path.GetPathString().c_str();
    }
}

// ---- Stream block ----

using qvtest::LoadStream;
using qvtest::StreamBytes;

TEST(DataPathStream, WritesTheVersionedBlockExactly) {
    TMemoryStream stream;
    {
        TWriter writer(&stream);
        // The second entry has four different bytes, so a changed byte order would show in the
        // comparison.
        PathOf(XYZV_YValue, {1, 0x01020304}).WritePath(&writer);
    }
    // Comparing the raw bytes catches a change of layout that writer and reader made together and
    // a round trip would miss.
    EXPECT_EQ(StreamBytes(stream),
              (std::vector<uint8_t>{0x02, 0xFF, 0x02, 0x07, 0x02, 0x02, 0x01, 0x00, 0x00, 0x00,
                                    0x04, 0x03, 0x02, 0x01}));
    stream.SetPosition(0);
    TReader reader(&stream);
    TDataPath back;
    back.ReadPath(&reader);
    EXPECT_EQ(back.GetType(), XYZV_YValue);
    EXPECT_EQ(Entries(back), (std::vector<unsigned int>{1, 0x01020304}));
    // Reading must stop exactly at the end of the block, or whatever follows it in a stream would
    // be misread.
    EXPECT_EQ(reader.BytesLeft(), 0);
}

TEST(DataPathStream, OlderBlockWithoutVersionIsAnArrayPath) {
    TMemoryStream stream;
    LoadStream(stream, {0x02, 0x03, 5, 0, 0, 0, 6, 0, 0, 0, 7, 0, 0, 0});
    TReader reader(&stream);
    // Starts with another type and entry, both of which the older block must replace.
    TDataPath path = PathOf(XYZV_XLabel, {9});
    path.ReadPath(&reader);
    EXPECT_EQ(path.GetType(), XYZV_Array);
    EXPECT_EQ(Entries(path), (std::vector<unsigned int>{5, 6, 7}));

    LoadStream(stream, {0x02, 0x00});
    TReader empty(&stream);
    // An older block without entries still yields an array path, the root, and drops the three
    // entries read before.
    path.ReadPath(&empty);
    EXPECT_EQ(path.GetType(), XYZV_Array);
    EXPECT_EQ(path.size(), 0u);
}

TEST(DataPathStream, RefusalsLeaveThePathUnchanged) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        // Null where only a refusal is expected and its wording is left open.
        const char* message;
    } cases[] = {
        {"newer version", {0x02, 0xFE, 0x02, 0x08, 0x02, 0x00}, "Newer DataPath version."},
        {"type 0", {0x02, 0xFF, 0x02, 0x00, 0x02, 0x00}, "Unsupported DataPath type."},
        {"type 5", {0x02, 0xFF, 0x02, 0x05, 0x02, 0x00}, "Unsupported DataPath type."},
        {"type 300", {0x02, 0xFF, 0x03, 0x2C, 0x01, 0x02, 0x00}, "Unsupported DataPath type."},
        {"negative count", {0x02, 0xFF, 0x02, 0x08, 0x02, 0xFB}, nullptr},
        {"count beyond the stream", {0x02, 0xFF, 0x02, 0x08, 0x02, 0x02, 1, 0, 0, 0}, nullptr},
        {"huge older count", {0x04, 0xFF, 0xFF, 0xFF, 0x7F}, nullptr},
    };
    for (const Case& c : cases) {
        TMemoryStream stream;
        LoadStream(stream, c.bytes);
        TReader reader(&stream);
        // A block can fail after its type has already been read, so ReadPath may change the path
        // only once everything is in; the old type and both entries must survive.
        TDataPath path = PathOf(XYZV_XArray, {4, 2});
        const std::string message = ThrownMessage([&] { path.ReadPath(&reader); });
        if (c.message) {
            EXPECT_EQ(message, c.message) << c.what;
        } else {
            EXPECT_NE(message, "(nothing thrown)") << c.what;
        }
        EXPECT_EQ(path.GetType(), XYZV_XArray) << c.what;
        EXPECT_EQ(Entries(path), (std::vector<unsigned int>{4, 2})) << c.what;
    }
}

TEST(DataPathStream, RoundTripOfEveryType) {
    for (int type : {2, 3, 4, 6, 7, 8, 9, 10}) {
        // The largest 32-bit entry must come back as it is, though the same bits are negative as a
        // signed number.
        const TDataPath path = PathOf(static_cast<TXYZVariantType>(type), {0, 7, 0xFFFFFFFFu});
        TMemoryStream stream;
        TWriter writer(&stream);
        path.WritePath(&writer);
        stream.SetPosition(0);
        TReader reader(&stream);
        TDataPath back;
        back.ReadPath(&reader);
        EXPECT_FALSE(back != path) << type;
    }
}

// ---- TXYZPointer ----

TEST(XYZPointer, FindsItsTargetAndFollowsItIntoAWritableTree) {
    TXYZArray root = Tree();
    // A second holder of the tree, to show later that writing through the pointer changes root
    // alone.
    const TXYZArray shared(root);
    TXYZPointer pointer;
    pointer.Root = &root;
    pointer.Target = &root.Z[2].Z[1];
    // Init fills Path with the way from Root to Target.
    pointer.Init();
    EXPECT_EQ(pointer.Root, &root);
    EXPECT_EQ(Entries(pointer.Path), (std::vector<unsigned int>{2, 1}));

    // After this Target points to the leaf inside root that may be written. The leaf starts at X =
    // 3, so the other tree keeps Y = 30.
    pointer.MakeUnique();
    pointer.Target->Y[0] = -5;
    EXPECT_EQ(root.Z[2].Z[1].Y[0], -5);
    EXPECT_EQ(shared.Z[2].Z[1].Y[0], 30);

    TXYZArray elsewhere = Leaf(2);
    TXYZPointer lost;
    lost.Root = &root;
    lost.Target = &elsewhere;
    // The target is not in the tree, and Init reports this by clearing Root.
    lost.Init();
    EXPECT_EQ(lost.Root, nullptr);

    TXYZPointer rootless;
    rootless.Target = &elsewhere;
    rootless.Path = PathOf(XYZV_Array, {1});
    // Without a root no path can hold, so the old one is reset to undefined.
    rootless.Init();
    EXPECT_EQ(rootless.Path.GetType(), XYZV_Undefined);
    EXPECT_EQ(rootless.Path.size(), 0u);

    // Taking another pointer's target as the root: the target is the root.
    TXYZPointer from;
    from.Target = &root;
    TXYZPointer taken;
    taken.Target = &root;
    // Init with another pointer uses that pointer's Target as Root.
    taken.Init(&from);
    EXPECT_EQ(taken.Root, &root);
    EXPECT_EQ(taken.Path.size(), 0u);
}

} // namespace
