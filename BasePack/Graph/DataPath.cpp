/*
 * Addresses one place in a tree of nested arrays by a list of child indices and a type tag, which
 * says whether the node, an axis label, an axis array or a single axis value is meant. Walks start
 * at a root and step through Z once per entry, but a value type keeps its last entry back as an
 * index into the X or Y axis. The strict walks fail on an entry that does not fit, while the
 * validating ones clamp it or cut the path short. Paths can also be found by searching a tree,
 * split and joined, and turned into text or a stream block. The pointer type at the end uses such
 * a path to find its target again under a root.
 */
#include "DataPath.h"
#include "PathSupport.h"

#include "BasePack/Utils/Utils.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

namespace {

using PathSupport::ChildLimit;
using PathSupport::Fail;

bool IsValueType(TXYZVariantType type) {
    return type == XYZV_XValue || type == XYZV_YValue;
}

// Token is the short form that GetPathString writes and SetPathString matches as a prefix; Printed
// is the form PrintPath puts after the indices.
struct TTypeName {
    TXYZVariantType Type;
    const char* Token;
    const char* Printed;
};

// SetPathString picks rows by position, so moving or inserting a row means changing its order
// table too.
const TTypeName TypeNames[] = {
    {XYZV_XLabel, "XL", "XLabel"}, {XYZV_YLabel, "YL", "YLabel"}, {XYZV_ZLabel, "ZL", "ZLabel"},
    {XYZV_XValue, "X", "X"},       {XYZV_YValue, "Y", "Y"},       {XYZV_Array, "Z", "Z"},
    {XYZV_XArray, "XA", "XArray"}, {XYZV_YArray, "YA", "YArray"},
};

// Gives null for a type without a row, such as the undefined one; both text writers test for that.
const TTypeName* FindType(TXYZVariantType type) {
    for (const TTypeName& name : TypeNames)
        if (name.Type == type)
            return &name;
    return nullptr;
}

} // namespace

// ---- Construction and access ----

bool TDataPath::IsSupportedType(int type) {
    // Two separate ranges of the enumeration are accepted; a value lying between them is refused.
    return (type >= XYZV_XLabel && type <= XYZV_ZLabel) ||
           (type >= XYZV_XValue && type <= XYZV_YArray);
}

void TDataPath::SetType(TXYZVariantType type) {
    if (!IsSupportedType(type))
        Fail("Unsupported DataPath type.");
    FType = type;
}

bool TDataPath::IsArrayType() const {
    // Relies on the array types being neighbours in the enumeration.
    return FType >= XYZV_Array && FType <= XYZV_YArray;
}

bool TDataPath::operator!=(const TDataPath& other) const {
    return FPath != other.FPath || FType != other.FType;
}

// The number of entries that step into children. For a value type the last entry indexes the axis:
// type X with entries 2, 5 walks one step, to child 2, and then means X[5]. The test for an empty
// path keeps n - 1 from wrapping round.
unsigned int TDataPath::WalkCount() const {
    const unsigned int n = FPath.size();
    if (IsValueType(FType) && n > 0)
        return n - 1;
    return n;
}

void TDataPath::CheckArrayType() const {
    if (!IsArrayType())
        Fail("DataPath is not array type.");
}

// ---- Walking a tree ----

const TXYZArray& TDataPath::GetPathPointer(const TXYZArray& root, int* walked) const {
    // The strict walk: an entry at or past the child limit fails instead of being clamped. It
    // relies on Fail not returning, as the entry is used as an index right after the test.
    if (FType == XYZV_Undefined)
        Fail("DataPath is undefined.");
    const unsigned int count = WalkCount();
    const TXYZArray* node = &root;
    for (unsigned int i = 0; i < count; ++i) {
        const unsigned int entry = FPath[i];
        if (entry >= ChildLimit(*node))
            Fail("DataPath does not fit the array.");
        node = &node->Z[entry];
    }
    // For a value type this is also the position in FPath of the axis index, which ApplyPath and
    // ApplyPathFormat read there.
    if (walked)
        *walked = static_cast<int>(count);
    return *node;
}

// Takes the same steps as GetPathPointer but answers false where that would fail, then checks that
// the node has the axis the type asks for.
bool TDataPath::VerifyPath(const TXYZArray& root) const {
    const unsigned int count = WalkCount();
    const TXYZArray* node = &root;
    for (unsigned int i = 0; i < count; ++i) {
        const unsigned int entry = FPath[i];
        if (entry >= ChildLimit(*node))
            return false;
        node = &node->Z[entry];
    }
    switch (FType) {
    case XYZV_XLabel:
    case XYZV_XArray:
        return node->HasXAxis();
    case XYZV_YLabel:
    case XYZV_YArray:
        return node->HasYAxis();
    case XYZV_ZLabel:
        return node->HasZAxis();
    case XYZV_XValue:
        // The value index must lie within both the node's size and the axis's own. The size test
        // on FPath comes first because an empty value path has no index to read.
        return node->HasXAxis() && FPath.size() > count && FPath[count] < node->size() &&
               FPath[count] < node->X.size();
    case XYZV_YValue:
        return node->HasYAxis() && FPath.size() > count && FPath[count] < node->size() &&
               FPath[count] < node->Y.size();
    case XYZV_Array:
        return true;
    default:
        return false;
    }
}

// Makes the path fit the tree and returns true only if nothing had to change. With a limit of 3,
// entry 9 becomes 2. The index of a value path is not checked against the axis here.
bool TDataPath::ValidatePath(const TXYZArray& root) {
    const unsigned int count = WalkCount();
    bool unchanged = true;
    const TXYZArray* node = &root;
    for (unsigned int i = 0; i < count; ++i) {
        const unsigned int limit = ChildLimit(*node);
        // The node has no children, so the path ends here. Entries 1, 4, 7 of a value path that
        // stops below child 1 become 1, 4, with 4 now the value index; an array path keeps just 1.
        if (limit == 0) {
            // The entry at this level becomes the value index of a value path.
            FPath.resize(IsValueType(FType) ? i + 1 : i);
            return false;
        }
        if (FPath[i] >= limit) {
            FPath[i] = limit - 1;
            unchanged = false;
        }
        node = &node->Z[FPath[i]];
    }
    return unchanged;
}

const TXYZArray& TDataPath::ApplyArrayPath(const TXYZArray& root) const {
    CheckArrayType();
    return GetPathPointer(root, nullptr);
}

TXYZArray& TDataPath::ApplyArrayPath(TXYZArray& root) const {
    CheckArrayType();
    // An array type has no value index, so every entry is a step.
    const unsigned int count = FPath.size();
    TXYZArray* node = &root;
    for (unsigned int i = 0; i < count; ++i) {
        const unsigned int entry = FPath[i];
        if (entry >= ChildLimit(*node))
            Fail("DataPath does not fit the array.");
        node = &(*node)[entry];
    }
    return *node;
}

// Repairs the path while walking it: entries too large become the last child, and the path is cut
// at a node without children. Afterwards the stored path leads exactly to the node returned.
TXYZArray& TDataPath::ApplyValidatedArrayPath(TXYZArray& root) {
    CheckArrayType();
    TXYZArray* node = &root;
    for (unsigned int i = 0; i < FPath.size(); ++i) {
        const unsigned int limit = ChildLimit(*node);
        if (limit == 0) {
            FPath.resize(i);
            break;
        }
        if (FPath[i] >= limit)
            FPath[i] = limit - 1;
        node = &(*node)[FPath[i]];
    }
    return *node;
}

const TXYZArray& TDataPath::ApplyValidatedArrayPath(const TXYZArray& root) {
    CheckArrayType();
    const TXYZArray* node = &root;
    for (unsigned int i = 0; i < FPath.size(); ++i) {
        const unsigned int limit = ChildLimit(*node);
        if (limit == 0) {
            FPath.resize(i);
            break;
        }
        if (FPath[i] >= limit)
            FPath[i] = limit - 1;
        node = &node->Z[FPath[i]];
    }
    return *node;
}

// Clamps like ApplyValidatedArrayPath but leaves the stored path as it is, so the node returned
// may differ from the one the path spells out.
const TXYZArray& TDataPath::ApplyValidArrayPath(const TXYZArray& root) const {
    CheckArrayType();
    const TXYZArray* node = &root;
    const unsigned int count = FPath.size();
    for (unsigned int i = 0; i < count; ++i) {
        const unsigned int limit = ChildLimit(*node);
        // Must come before the clamp, where limit - 1 would wrap to the largest unsigned number.
        if (limit == 0)
            break;
        node = &node->Z[std::min(FPath[i], limit - 1)];
    }
    return *node;
}

TXYZVariant TDataPath::ApplyPath(const TXYZArray& root) const {
    int walked = 0;
    TXYZVariant result;
    switch (FType) {
    case XYZV_XLabel:
        result = GetPathPointer(root, &walked).X.GetAxisLabel();
        break;
    case XYZV_YLabel:
        result = GetPathPointer(root, &walked).Y.GetAxisLabel();
        break;
    case XYZV_ZLabel:
        result = GetPathPointer(root, &walked).Z.GetAxisLabel();
        break;
    case XYZV_XValue:
    case XYZV_YValue: {
        const TXYZArray& node = GetPathPointer(root, &walked);
        const auto& axis = FType == XYZV_XValue ? node.X : node.Y;
        const unsigned int at = static_cast<unsigned int>(walked);
        // GetPathPointer checks only the child steps, so the value index is tested here, including
        // the case of an empty path.
        if (at >= FPath.size() || FPath[at] >= axis.size())
            Fail("DataPath does not fit the array.");
        result = axis[FPath[at]];
        break;
    }
    case XYZV_Array:
    case XYZV_XArray:
    case XYZV_YArray:
        // The three array types yield the same whole node; only the tag set below tells them
        // apart.
        result = GetPathPointer(root, &walked);
        break;
    default:
        Fail("DataPath is undefined.");
    }
    // The tag says what was addressed, in the numbers the path uses.
    result.Type = FType;
    return result;
}

AnsiString TDataPath::ApplyPathFormat(const TXYZArray& root) const {
    // Checking first means the value index read below is present and in range. Array types pass
    // the check but have no text, so they end in the default case.
    if (!VerifyPath(root))
        return AnsiString();
    try {
        int walked = 0;
        switch (FType) {
        case XYZV_XLabel:
            return GetPathPointer(root, &walked).X.GetAxisLabel();
        case XYZV_YLabel:
            return GetPathPointer(root, &walked).Y.GetAxisLabel();
        case XYZV_ZLabel:
            return GetPathPointer(root, &walked).Z.GetAxisLabel();
        case XYZV_XValue: {
            const TXYZArray& node = GetPathPointer(root, &walked);
            return node.X.GetFormattedData(static_cast<int>(FPath[static_cast<unsigned>(walked)]));
        }
        case XYZV_YValue: {
            const TXYZArray& node = GetPathPointer(root, &walked);
            return node.Y.GetFormattedData(static_cast<int>(FPath[static_cast<unsigned>(walked)]));
        }
        default:
            return AnsiString();
        }
    } catch (...) {
        // A text for display only: whatever went wrong shows as nothing.
        return AnsiString();
    }
}

// ---- Building a path to a known node ----

template <class Compare>
bool TDataPath::BuildUpPath(const TXYZArray& node, const TXYZArray& target, Compare matches) {
    // Depth-first search whose result is inverted: false means found, true means go on looking. On
    // a find FPath is left holding the route, so a target at child 1 of child 2 gives 2, 1, and a
    // match at the starting node adds nothing.
    if (matches(node, target))
        return false;
    if (!node.HasZAxis())
        return true;
    const unsigned int limit = ChildLimit(node);
    // One slot per level, overwritten for each child and removed only when the whole level has
    // failed.
    FPath.push_back(0);
    for (unsigned int i = 0; i < limit; ++i) {
        FPath.back() = i;
        if (!BuildUpPath(node.Z[i], target, matches))
            return false;
    }
    FPath.pop_back();
    return true;
}

// Compares by value, so among equal nodes the first in depth-first order wins, a parent before its
// children.
bool TDataPath::BuildPath(const TXYZArray& root, const TXYZArray& target) {
    FPath.clear();
    if (!BuildUpPath(root, target, [](const TXYZArray& a, const TXYZArray& b) { return a == b; })) {
        FType = XYZV_Array;
        return true;
    }
    FType = XYZV_Undefined;
    FPath.clear();
    return false;
}

// Compares by address, so an equal copy elsewhere in the tree does not match. The second argument
// of the search only fills the parameter. A null root or a target outside the tree gives an empty,
// undefined path.
bool TDataPath::BuildPath(const TXYZArray* root, const TXYZArray* target) {
    FPath.clear();
    if (root && !BuildUpPath(*root, *root, [target](const TXYZArray& a, const TXYZArray&) {
            return &a == target;
        })) {
        FType = XYZV_Array;
        return true;
    }
    FType = XYZV_Undefined;
    FPath.clear();
    return false;
}

// ---- Reshaping ----

void TDataPath::ToArrayPath() {
    // Drops the value index, so X with 2, 5 becomes the array path 2, the node holding that value.
    // Other types keep their entries and change only the tag.
    if (IsValueType(FType) && FPath.size() > 0)
        FPath.pop_back();
    FType = XYZV_Array;
}

TDataPath TDataPath::ArrayPath() const {
    TDataPath result(*this);
    result.ToArrayPath();
    return result;
}

void TDataPath::ToTail() {
    // Keeps what ToArrayPath drops: the value index, if there is one, and the type. Appending Tail
    // to ArrayPath therefore gives the original path back.
    if (IsValueType(FType) && FPath.size() > 0) {
        const unsigned int value = FPath[FPath.size() - 1];
        FPath.clear();
        FPath.push_back(value);
    } else {
        FPath.clear();
    }
}

TDataPath TDataPath::Tail() const {
    TDataPath result(*this);
    result.ToTail();
    return result;
}

TDataPath TDataPath::SubPath(unsigned int first, unsigned int count) const {
    const unsigned int n = FPath.size();
    // Added in 64 bits, since a large count meant as "to the end" could wrap: 2 + 4294967295 would
    // give 1.
    const uint64_t wanted = static_cast<uint64_t>(first) + count;
    const unsigned int end = static_cast<unsigned int>(std::min<uint64_t>(wanted, n));
    TDataPath result;
    for (unsigned int i = first; i < end; ++i)
        result.FPath.push_back(FPath[i]);
    // A piece that stops before the end consists of child steps only, so it is an array path. From
    // X with 2, 5, SubPath(0, 1) is the array path 2, while SubPath(1, 1) is X with 5.
    result.FType = end < n ? XYZV_Array : FType;
    return result;
}

void TDataPath::Prepend(const TDataPath& head) {
    // Anything else would put a value index, or a type that is lost, in the middle of the path.
    if (head.FType != XYZV_Array)
        Fail("Prepending a non-array data path type.");
    // Copied first, because head may be this very path and the insert would change it while being
    // read.
    const std::vector<unsigned int> entries(head.FPath.begin(), head.FPath.end());
    FPath.insert(FPath.begin(), entries.data(), entries.data() + entries.size());
}

void TDataPath::Append(const TDataPath& tail) {
    if (FType != XYZV_Array)
        Fail("Appending to a non-array data path type.");
    // The entries and type are taken before the insert, since tail may be this path. The result
    // takes the tail's type, as the tail decides what is addressed at the end.
    const std::vector<unsigned int> entries(tail.FPath.begin(), tail.FPath.end());
    const TXYZVariantType type = tail.FType;
    FPath.insert(FPath.end(), entries.data(), entries.data() + entries.size());
    FType = type;
}

// ---- Text forms ----

AnsiString TDataPath::GetPathString() const {
    // Writes the token and then the entries, as in "X,2,5", which SetPathString reads back. An
    // undefined path gives an empty text, entries or not.
    const TTypeName* name = FindType(FType);
    if (!name)
        return AnsiString();
    AnsiString result(name->Token);
    for (unsigned int i = 0; i < FPath.size(); ++i)
        result.cat_printf(",%u", FPath[i]);
    return result;
}

void TDataPath::SetPathString(AnsiString s) {
    FPath.clear();
    FType = XYZV_Undefined;
    // The order matters: the two-letter tokens go before their one-letter
    // prefixes.
    static const TTypeName* const order[] = {&TypeNames[0], &TypeNames[1], &TypeNames[2],
                                             &TypeNames[6], &TypeNames[7], &TypeNames[3],
                                             &TypeNames[4], &TypeNames[5]};
    char* token = StrTokChar(s.begin_mutable(), ',');
    if (!token)
        return;
    for (const TTypeName* candidate : order) {
        // Only the token's length is compared, ignoring case, so "XLabel" and "xl" both select XL.
        // An unknown word leaves the type undefined, yet the entries after it are still read.
        if (strncasecmp(token, candidate->Token, std::strlen(candidate->Token)) == 0) {
            FType = candidate->Type;
            break;
        }
    }
    while ((token = StrTokChar(nullptr, ',')) != nullptr) {
        // strtol saturates where atol would not be defined; the entry keeps
        // the low 32 bits, as a stored unsigned number would.
        const long value = std::strtol(token, nullptr, 10);
        // A negative number such as -1 turns into 4294967295, and text that is no number becomes
        // 0.
        FPath.push_back(static_cast<unsigned int>(value));
    }
}

// The display form puts the indices first, as in "[2][5]X", and names an undefined type, so
// SetPathString does not read it back.
AnsiString TDataPath::PrintPath() const {
    AnsiString result;
    for (unsigned int i = 0; i < FPath.size(); ++i)
        result.cat_printf("[%u]", FPath[i]);
    const TTypeName* name = FindType(FType);
    result += AnsiString(name ? name->Printed : "Undefined");
    return result;
}

// ---- Stream block ----

void TDataPath::WritePath(TWriter* writer) const {
    // The negative number marks a block with a type; ReadPath takes a first number of zero or more
    // as the entry count itself.
    writer->WriteInteger(-1);
    writer->WriteInteger(FType);
    writer->WriteInteger(static_cast<int32_t>(FPath.size()));
    PathSupport::WriteEntryWords(writer, FPath);
}

void TDataPath::ReadPath(TReader* reader) {
    // Either a count, for an array path without a stored type, or the negated version, followed by
    // type and count.
    const int64_t first = reader->ReadInteger();
    int64_t type = XYZV_Array;
    int64_t count = first;
    if (first < 0) {
        if (-first > 1)
            Fail("Newer DataPath version.");
        type = reader->ReadInteger();
        count = reader->ReadInteger();
    }
    // Clamped before narrowing to int, so that a huge number cannot wrap round to a supported
    // type.
    if (!IsSupportedType(static_cast<int>(std::clamp<int64_t>(type, -1, 256))))
        Fail("Unsupported DataPath type.");
    const TSmartVector<unsigned int> entries =
        PathSupport::ReadEntryWords(reader, count, "DataPath entry count exceeds the stream.");
    // Set only once the entries have been read, so a failed read leaves the path as it was.
    FType = static_cast<TXYZVariantType>(type);
    FPath = entries;
}

// ---- TXYZPointer ----

void TXYZPointer::Init() {
    // Needs Target set beforehand. The path is sought by address from Root; if Target is not in
    // that tree, Root is dropped and the path is left undefined.
    if (!Root) {
        Path = TDataPath();
        return;
    }
    if (!Path.BuildPath(static_cast<const TXYZArray*>(Root), static_cast<const TXYZArray*>(Target)))
        Root = nullptr;
}

void TXYZPointer::Init(const TXYZPointer* other) {
    // Adopts the other pointer's root or, if it has none, its target as the root. With a null
    // argument the present Root stays and only the path is built again.
    if (other)
        Root = other->Root ? other->Root : other->Target;
    Init();
}

void TXYZPointer::MakeUnique() {
    // Points Target at the node the path reaches from Root, which may shorten or clamp the path if
    // the tree has changed shape. Without a Root, Target stays as it is.
    if (Root)
        Target = &Path.ApplyValidatedArrayPath(*Root);
}
