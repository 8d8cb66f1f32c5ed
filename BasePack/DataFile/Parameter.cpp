/*
 * Keeps a set of values keyed by identifier, with one list of identifiers and one parallel list of
 * values for each of the eight kinds. Position i in an identifier list belongs to position i in
 * its value list, so every insertion and removal must touch both. When HomeIdx is 0 or more, the
 * typed setters and most lookups first try the elements of the paNodes array, the home node before
 * the others, and fall back to this set's own lists. Sets nest through parameter and array values,
 * and the last part of the code walks that tree to flatten, merge or search it.
 */
#include "Parameter.h"

#include <algorithm>
#include <cstring>

#include "platform/rtl/Classes.h"

namespace {

// The end is exclusive, so the next kind's base serves as the end of a range.
bool InRange(int id, int first, int end) {
    return id >= first && id < end;
}

AnsiString KindMessage(int id) {
    return AnsiString(", \"") + DATypeLabel(id) + "\"";
}

// A setter given an identifier of another kind.
[[noreturn]] void ThrowWrite(int id) {
    throw TKZExceptions(TKZExceptions::ecInvalidWriteParameter, KindMessage(id));
}

// A getter asked for an identifier the set does not hold.
[[noreturn]] void ThrowRead(int id) {
    throw TKZExceptions(TKZExceptions::ecInvalidReadParameter, KindMessage(id));
}

// Answers the position of the first match, or -1. The search is linear because the lists are kept
// in storage order and not sorted by identifier.
int IndexOf(const std::vector<TDataAwareTypes>& ids, TDataAwareTypes id) {
    const auto it = std::find(ids.begin(), ids.end(), id);
    return it == ids.end() ? -1 : static_cast<int>(it - ids.begin());
}

// The value is the caller's own copy, so it may be moved in even when it was
// taken from inside this set.
template <class V>
void StoreFirst(std::vector<TDataAwareTypes>& ids, std::vector<V>& values, TDataAwareTypes id,
                V value) {
    const int i = IndexOf(ids, id);
    if (i >= 0) {
        // Replacing in place keeps the identifier's position, which operator== depends on.
        values[static_cast<std::size_t>(i)] = std::move(value);
        return;
    }
    ids.push_back(id);
    values.push_back(std::move(value));
}

// Removes the same position from both lists so that the later entries stay paired; an identifier
// that is not held changes nothing.
template <class V>
void RemoveFirst(std::vector<TDataAwareTypes>& ids, std::vector<V>& values, TDataAwareTypes id) {
    const int i = IndexOf(ids, id);
    if (i < 0)
        return;
    ids.erase(ids.begin() + i);
    values.erase(values.begin() + i);
}

// Values already held win. With 5 held here and 5 and 7 in the other set, 5 keeps its value and 7
// is appended.
template <class V>
void MergeKind(std::vector<TDataAwareTypes>& ids, std::vector<V>& values,
               const std::vector<TDataAwareTypes>& otherIds, const std::vector<V>& otherValues) {
    for (std::size_t i = 0; i < otherIds.size(); ++i) {
        if (IndexOf(ids, otherIds[i]) >= 0)
            continue;
        ids.push_back(otherIds[i]);
        values.push_back(otherValues[i]);
    }
}

} // namespace

// An unnamed array equal to the default one is not stored; Get answers a shared empty array for
// it. A named one is kept even when it holds nothing else, so that the name is not lost. Copies of
// a TDataset share one constant array instead of duplicating it.
TParameter::TDataset::TDataset(TXYZArray array) {
    if (!(array == Get()) || !array.Name.IsEmpty())
        array_ = std::make_shared<const TXYZArray>(std::move(array));
}

const TXYZArray& TParameter::TDataset::Get() const {
    static const TXYZArray empty;
    return array_ ? *array_ : empty;
}

TParameter::TParameter() = default;

TParameter::TParameter(const TParameter& other) = default;

TParameter::TParameter(TParameter&& other) noexcept = default;

// The copy is finished before anything here changes, so a copy that throws leaves this set as it
// was, and a source nested inside this set is read in full first.
TParameter& TParameter::operator=(const TParameter& other) {
    if (this != &other)
        TakeOver(TParameter(other));
    return *this;
}

TParameter& TParameter::operator=(TParameter&& other) noexcept {
    // The source may live inside this set (a node assigned to its owner): it
    // is moved out before this set lets go of its lists.
    if (this != &other)
        TakeOver(TParameter(std::move(other)));
    return *this;
}

// Source must lie outside this set, since assigning the lists destroys the nested sets they held;
// both assignment operators pass a temporary. Every field has to appear here, or assignment would
// leave its old value behind.
void TParameter::TakeOver(TParameter&& source) noexcept {
    EnumTexts = std::move(source.EnumTexts);
    HomeIdx = source.HomeIdx;
    SzIds = std::move(source.SzIds);
    IntIds = std::move(source.IntIds);
    DblIds = std::move(source.DblIds);
    BoolIds = std::move(source.BoolIds);
    ParmIds = std::move(source.ParmIds);
    PAIds = std::move(source.PAIds);
    XYZIds = std::move(source.XYZIds);
    VPIds = std::move(source.VPIds);
    SzValues = std::move(source.SzValues);
    IntValues = std::move(source.IntValues);
    DblValues = std::move(source.DblValues);
    BoolValues = std::move(source.BoolValues);
    ParmValues = std::move(source.ParmValues);
    PAValues = std::move(source.PAValues);
    XYZValues = std::move(source.XYZValues);
    VPValues = std::move(source.VPValues);
    RequiredControl = std::move(source.RequiredControl);
}

TParameter::~TParameter() = default;

// Empties the sixteen lists and RequiredControl but leaves HomeIdx and EnumTexts alone. If HomeIdx
// is still 0 or more afterwards, the next redirected access throws, because paNodes is gone.
void TParameter::ClearLists() {
    SzIds.clear();
    IntIds.clear();
    DblIds.clear();
    BoolIds.clear();
    ParmIds.clear();
    PAIds.clear();
    XYZIds.clear();
    VPIds.clear();
    SzValues.clear();
    IntValues.clear();
    DblValues.clear();
    BoolValues.clear();
    ParmValues.clear();
    PAValues.clear();
    XYZValues.clear();
    VPValues.clear();
    RequiredControl.clear();
}

// ---------------------------------------------------------------------------
// Nodes and the home redirect

const std::vector<TParameter>* TParameter::FindArray(TDataAwareTypes id) const {
    const int i = IndexOf(PAIds, id);
    return i < 0 ? nullptr : &PAValues[static_cast<std::size_t>(i)];
}

// Looks only in this set's own lists, without the redirect. The pointer is good until an array is
// added to or removed from PAValues.
std::vector<TParameter>* TParameter::FindArray(TDataAwareTypes id) {
    const int i = IndexOf(PAIds, id);
    return i < 0 ? nullptr : &PAValues[static_cast<std::size_t>(i)];
}

// The nodes while a home node is set; a home index past their end is the
// same failure as asking for that element.
const std::vector<TParameter>& TParameter::Nodes() const {
    const std::vector<TParameter>* nodes = FindArray(DAT::paNodes);
    if (nodes == nullptr || HomeIdx < 0 || static_cast<std::size_t>(HomeIdx) >= nodes->size())
        ThrowRead(DAT::paNodes);
    return *nodes;
}

// Tries the home node first and then the nodes from 0 upwards, one level deep. With home 2 and the
// identifier held by nodes 0 and 1, index becomes 0. Since IsValid rejects an empty text, a node
// holding one is passed over in favour of a later node.
bool TParameter::IsValidAnywhere(const TDataAwareTypes& id, int& index) const {
    index = -1;
    if (HomeIdx < 0)
        return false;
    const std::vector<TParameter>& nodes = Nodes();
    if (nodes[static_cast<std::size_t>(HomeIdx)].IsValid(id)) {
        index = HomeIdx;
        return true;
    }
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (nodes[i].IsValid(id)) {
            index = static_cast<int>(i);
            return true;
        }
    }
    return false;
}

// Reads and comparisons of a node work on the node's own lists, as on a copy
// of it whose home index is -1.
const TParameter* TParameter::RedirectedNode(TDataAwareTypes id) const {
    int node = -1;
    if (!IsValidAnywhere(id, node))
        return nullptr;
    return &Nodes()[static_cast<std::size_t>(node)];
}

// Null from RedirectedNode means either that no home is set or that no node holds the identifier;
// in both cases the set's own lists answer.
const TParameter& TParameter::ReadSet(TDataAwareTypes id) const {
    const TParameter* node = RedirectedNode(id);
    return node ? *node : *this;
}

// A write reaches a node only if some node already holds the identifier; otherwise the caller
// stores the value in this set. Going through GetPAParameter also sets the node's own home index
// to -1.
TParameter* TParameter::RedirectedNodeForWrite(TDataAwareTypes id) {
    int node = -1;
    if (!IsValidAnywhere(id, node))
        return nullptr;
    TParameter* target = GetPAParameter(DAT::paNodes, node);
    return target;
}

// ---------------------------------------------------------------------------
// Setters

void TParameter::SetOwn(TDataAwareTypes id, std::string value) {
    StoreFirst(SzIds, SzValues, id, std::move(value));
}
void TParameter::SetOwn(TDataAwareTypes id, int value) {
    StoreFirst(IntIds, IntValues, id, static_cast<int32_t>(value));
}
void TParameter::SetOwn(TDataAwareTypes id, double value) {
    StoreFirst(DblIds, DblValues, id, value);
}
void TParameter::SetOwn(TDataAwareTypes id, bool value) {
    const int i = IndexOf(BoolIds, id);
    if (i >= 0) {
        BoolValues[static_cast<std::size_t>(i)] = value;
        return;
    }
    BoolIds.push_back(id);
    BoolValues.push_back(value);
}
void TParameter::SetOwn(TDataAwareTypes id, TParameter value) {
    StoreFirst(ParmIds, ParmValues, id, std::move(value));
}
void TParameter::SetOwn(TDataAwareTypes id, TXYZArray value) {
    StoreFirst(XYZIds, XYZValues, id, TDataset(std::move(value)));
}

// The bytes are copied before the lists change, so data may point into a blob of this set. The
// caller must supply at least size readable bytes.
void TParameter::SetOwnBlob(TDataAwareTypes id, unsigned size, const void* data) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    std::vector<uint8_t> blob(bytes, bytes + size);
    const int i = IndexOf(VPIds, id);
    if (i >= 0) {
        VPValues[static_cast<std::size_t>(i)] = std::move(blob);
        return;
    }
    // A new blob goes before the first held identifier that is larger: 2170 lands between 2165 and
    // 2180.
    const auto at =
        std::find_if(VPIds.begin(), VPIds.end(), [id](TDataAwareTypes held) { return held > id; });
    // Taken before the insertion below, which invalidates the iterator.
    const auto offset = at - VPIds.begin();
    VPIds.insert(at, id);
    VPValues.insert(VPValues.begin() + offset, std::move(blob));
}

// The pattern of the typed setters: check the identifier, look for a node that already holds it,
// then store there or here through SetOwn, which does neither check nor redirect. The check comes
// first, so a refused identifier changes nothing.
void TParameter::SetParameter(const TDataAwareTypes& id, std::string value) {
    if (!InRange(id, kSzBase, kIntBase))
        ThrowWrite(id);
    if (TParameter* node = RedirectedNodeForWrite(id))
        node->SetOwn(id, std::move(value));
    else
        SetOwn(id, std::move(value));
}

void TParameter::SetParameter(const TDataAwareTypes& id, int value) {
    if (!InRange(id, kIntBase, kDblBase))
        ThrowWrite(id);
    if (TParameter* node = RedirectedNodeForWrite(id))
        node->SetOwn(id, std::move(value));
    else
        SetOwn(id, std::move(value));
}

void TParameter::SetParameter(const TDataAwareTypes& id, double value) {
    if (!InRange(id, kDblBase, kBoolBase))
        ThrowWrite(id);
    if (TParameter* node = RedirectedNodeForWrite(id))
        node->SetOwn(id, std::move(value));
    else
        SetOwn(id, std::move(value));
}

void TParameter::SetParameter(const TDataAwareTypes& id, bool value) {
    if (!InRange(id, kBoolBase, kParmBase))
        ThrowWrite(id);
    if (TParameter* node = RedirectedNodeForWrite(id))
        node->SetOwn(id, std::move(value));
    else
        SetOwn(id, std::move(value));
}

// The value arrives as a separate copy, so a set can be stored inside itself without forming a
// cycle.
void TParameter::SetParameter(const TDataAwareTypes& id, TParameter value) {
    if (!InRange(id, kParmBase, kPABase))
        ThrowWrite(id);
    if (TParameter* node = RedirectedNodeForWrite(id))
        node->SetOwn(id, std::move(value));
    else
        SetOwn(id, std::move(value));
}

void TParameter::SetParameter(const TDataAwareTypes& id, TXYZArray value) {
    if (id < kXYZBase)
        ThrowWrite(id);
    if (TParameter* node = RedirectedNodeForWrite(id))
        node->SetOwn(id, std::move(value));
    else
        SetOwn(id, std::move(value));
}

void TParameter::SetParameter(const TDataAwareTypes& id, unsigned size, void* data) {
    // A size of 0 returns before the identifier is checked: nothing is stored, nothing is thrown,
    // and a blob already held stays.
    if (size == 0)
        return;
    if (!InRange(id, kVPBase, kVPEnd))
        throw TKZExceptions(AnsiString("Invalid index for VPArray type"));
    if (TParameter* node = RedirectedNodeForWrite(id))
        node->SetOwnBlob(id, size, data);
    else
        SetOwnBlob(id, size, data);
}

void TParameter::SetParameter(const TDataAwareTypes& id, const TParameter& element, int index) {
    // A negative index has no element to replace: refused like an identifier
    // of another kind, and nothing is stored.
    if (!InRange(id, kPABase, kXYZBase) || index < 0)
        ThrowWrite(id);
    TParameter copy(element); // the element may live inside this set
    // Works on this set's own array even while a home node is set, unlike the setters above. That
    // is what lets the paNodes array itself be built and extended.
    std::vector<TParameter>* array = FindArray(id);
    if (array == nullptr) {
        PAIds.push_back(id);
        PAValues.emplace_back();
        array = &PAValues.back();
    }
    // Gaps are filled with default sets: storing index 3 into an array of one element makes it
    // four long, with 1 and 2 empty.
    if (array->size() < static_cast<std::size_t>(index) + 1)
        array->resize(static_cast<std::size_t>(index) + 1);
    (*array)[static_cast<std::size_t>(index)] = std::move(copy);
}

// ---------------------------------------------------------------------------
// Getters

void TParameter::GetParameter(const TDataAwareTypes& id, std::string& value) const {
    // ReadSet chooses the node or this set, and only that set's list is searched. The caller's
    // variable is assigned after the check, so it keeps its value when the read throws.
    const TParameter& set = ReadSet(id);
    const int i = IndexOf(set.SzIds, id);
    if (i < 0)
        ThrowRead(id);
    value = set.SzValues[static_cast<std::size_t>(i)];
}

void TParameter::GetParameter(const TDataAwareTypes& id, int& value) const {
    const TParameter& set = ReadSet(id);
    const int i = IndexOf(set.IntIds, id);
    if (i < 0)
        ThrowRead(id);
    value = set.IntValues[static_cast<std::size_t>(i)];
}

void TParameter::GetParameter(const TDataAwareTypes& id, double& value) const {
    const TParameter& set = ReadSet(id);
    const int i = IndexOf(set.DblIds, id);
    if (i < 0)
        ThrowRead(id);
    value = set.DblValues[static_cast<std::size_t>(i)];
}

void TParameter::GetParameter(const TDataAwareTypes& id, bool& value) const {
    const TParameter& set = ReadSet(id);
    const int i = IndexOf(set.BoolIds, id);
    if (i < 0)
        ThrowRead(id);
    value = set.BoolValues[static_cast<std::size_t>(i)];
}

void TParameter::GetParameter(const TDataAwareTypes& id, TParameter& value) const {
    const TParameter& set = ReadSet(id);
    const int i = IndexOf(set.ParmIds, id);
    if (i < 0)
        ThrowRead(id);
    // The nested set is copied whole, its home index included, whereas GetPAParameter resets that
    // index in what it hands out.
    value = set.ParmValues[static_cast<std::size_t>(i)];
}

void TParameter::GetParameter(const TDataAwareTypes& id, TXYZArray& value) const {
    const TParameter& set = ReadSet(id);
    const int i = IndexOf(set.XYZIds, id);
    if (i < 0)
        ThrowRead(id);
    value = set.XYZValues[static_cast<std::size_t>(i)].Get();
}

// Null means that the identifier is not held. Otherwise the pointer leads into the set's own
// storage and must not be kept across a change to it.
const std::vector<uint8_t>* TParameter::FindBlob(TDataAwareTypes id) const {
    const TParameter& set = ReadSet(id);
    const int i = IndexOf(set.VPIds, id);
    return i < 0 ? nullptr : &set.VPValues[static_cast<std::size_t>(i)];
}

// The buffer must have room for GetVPSize bytes, as no size is passed in. It is returned in either
// case and left untouched when there is no blob, so the result does not tell whether anything was
// copied.
void* TParameter::GetParameter(const TDataAwareTypes& id, void* buffer) const {
    const std::vector<uint8_t>* blob = FindBlob(id);
    if (blob != nullptr && !blob->empty())
        std::memcpy(buffer, blob->data(), blob->size());
    return buffer;
}

void TParameter::GetParameter(const TDataAwareTypes& id, TMemoryStream* stream) const {
    const std::vector<uint8_t>* blob = FindBlob(id);
    if (blob == nullptr || stream == nullptr)
        return;
    // The stream is sized to the blob before its memory is written, so older, longer content does
    // not remain behind it. When the blob is absent the stream keeps what it had.
    stream->SetSize(static_cast<int64_t>(blob->size()));
    if (!blob->empty())
        std::memcpy(stream->Memory(), blob->data(), blob->size());
}

std::string TParameter::GetSzParameter(const TDataAwareTypes& id) const {
    std::string value;
    GetParameter(id, value);
    return value;
}

int TParameter::GetIParameter(const TDataAwareTypes& id) const {
    int value = 0;
    GetParameter(id, value);
    return value;
}

double TParameter::GetDParameter(const TDataAwareTypes& id) const {
    double value = 0;
    GetParameter(id, value);
    return value;
}

bool TParameter::GetBParameter(const TDataAwareTypes& id) const {
    bool value = false;
    GetParameter(id, value);
    return value;
}

AnsiString TParameter::GetASParameter(const TDataAwareTypes& id) const {
    return AnsiString(GetSzParameter(id));
}

// The default stands in for an absent text and also for a held but empty one, because Isvalid
// rejects empty texts. The overload without a default returns the empty text in that case.
std::string TParameter::GetSzParameter(const TDataAwareTypes& id, std::string defaultValue) const {
    return Isvalid(id) ? GetSzParameter(id) : defaultValue;
}

// The default covers absence only. An identifier of another kind that is held passes Isvalid and
// then throws in the integer getter, and so does a home index past the nodes.
int TParameter::GetIParameter(const TDataAwareTypes& id, int defaultValue) const {
    return Isvalid(id) ? GetIParameter(id) : defaultValue;
}

double TParameter::GetDParameter(const TDataAwareTypes& id, double defaultValue) const {
    return Isvalid(id) ? GetDParameter(id) : defaultValue;
}

bool TParameter::GetBParameter(const TDataAwareTypes& id, bool defaultValue) const {
    return Isvalid(id) ? GetBParameter(id) : defaultValue;
}

AnsiString TParameter::GetASParameter(const TDataAwareTypes& id, AnsiString defaultValue) const {
    return Isvalid(id) ? GetASParameter(id) : defaultValue;
}

// Follows the redirect as the blob getters do, so the size belongs to the same blob they copy. 0
// is the answer for an absent blob and for an identifier of another kind.
unsigned TParameter::GetVPSize(const TDataAwareTypes& id) const {
    if (!InRange(id, kVPBase, kVPEnd))
        return 0;
    const std::vector<uint8_t>* blob = FindBlob(id);
    return blob == nullptr ? 0 : static_cast<unsigned>(blob->size());
}

// Counts this set's own array without the redirect, matching the indexed setter and the pointer
// form of GetPAParameter.
int TParameter::GetPAPSize(const TDataAwareTypes& id) const {
    if (!InRange(id, kPABase, kXYZBase))
        return 0;
    const std::vector<TParameter>* array = FindArray(id);
    return array == nullptr ? 0 : static_cast<int>(array->size());
}

void TParameter::GetPAParameter(const TDataAwareTypes& id, TParameter& out,
                                const int& index) const {
    const TParameter* set = this;
    // The nodes are what the redirect searches, so a request for paNodes must stay on this set;
    // redirected, it could answer with the children of a node.
    if (id != DAT::paNodes)
        if (const TParameter* node = RedirectedNode(id))
            set = node;
    const std::vector<TParameter>* array = set->FindArray(id);
    if (index < 0 || array == nullptr || static_cast<std::size_t>(index) >= array->size())
        ThrowRead(id);
    const int position = index; // `index` may refer into `out`
    out = (*array)[static_cast<std::size_t>(position)];
    // The copy starts without a home node, so reads on it use its own lists.
    out.HomeIdx = -1;
}

// Gives access to the stored element itself, not a copy, and answers null where the const form
// throws. Its home index is reset in place. The pointer is lost when the array is resized,
// replaced or removed.
TParameter* TParameter::GetPAParameter(const TDataAwareTypes& id, int index) {
    if (!InRange(id, kPABase, kXYZBase) || index < 0)
        return nullptr;
    std::vector<TParameter>* array = FindArray(id);
    if (array == nullptr || static_cast<std::size_t>(index) >= array->size())
        return nullptr;
    TParameter& element = (*array)[static_cast<std::size_t>(index)];
    element.HomeIdx = -1;
    return &element;
}

// ---------------------------------------------------------------------------
// Removal

void TParameter::ClearParameter(const TDataAwareTypes& id) {
    // Removes from this set's own lists only, so with a home node set the identifier may still be
    // readable through a node. An identifier that is absent or outside the ranges has no effect.
    switch (DAType(id)) {
    case dakString:
        RemoveFirst(SzIds, SzValues, id);
        break;
    case dakInteger:
        RemoveFirst(IntIds, IntValues, id);
        break;
    case dakDouble:
        RemoveFirst(DblIds, DblValues, id);
        break;
    case dakBoolean: {
        const int i = IndexOf(BoolIds, id);
        if (i >= 0) {
            BoolIds.erase(BoolIds.begin() + i);
            BoolValues.erase(BoolValues.begin() + i);
        }
        break;
    }
    case dakParameter:
        RemoveFirst(ParmIds, ParmValues, id);
        break;
    case dakParameterArray:
        RemoveFirst(PAIds, PAValues, id);
        break;
    case dakDataset:
        RemoveFirst(XYZIds, XYZValues, id);
        break;
    case dakVoidPointer:
        RemoveFirst(VPIds, VPValues, id);
        break;
    default:
        break;
    }
}

// Removes one element by rebuilding the array in a copy: dropping index 1 of A, B, C stores A at 0
// and C at 1. Working on the copy leaves this set whole if something throws on the way. Removing
// the sole element removes the identifier too, and in other cases the array moves to the end of
// PAIds.
void TParameter::ClearPANode(const TDataAwareTypes& id, int index) {
    if (!InRange(id, kPABase, kXYZBase) || index < 0 || index >= GetPAPSize(id))
        return;
    // GetPAPSize above was larger than index, so the array exists and the pointer is not null.
    const std::vector<TParameter> elements = *FindArray(id);
    TParameter copy(*this);
    copy.ClearParameter(id);
    int next = 0;
    for (std::size_t k = 0; k < elements.size(); ++k)
        if (static_cast<int>(k) != index)
            copy.SetParameter(id, elements[k], next++);
    *this = copy;
}

// ---------------------------------------------------------------------------
// Queries

bool TParameter::IsValid(const TDataAwareTypes& id) const {
    // Tests this set's own lists without any redirect; Isvalid, with the small v, is the form that
    // searches the nodes first.
    if (id <= 0)
        return false;
    if (id < kIntBase) {
        const int i = IndexOf(SzIds, id);
        // A text counts as valid only when it is not empty, even though its identifier is in the
        // list. The other kinds need only the identifier.
        return i >= 0 && !SzValues[static_cast<std::size_t>(i)].empty();
    }
    if (id >= kVPBase)
        return IndexOf(VPIds, id) >= 0;
    switch (DAType(id)) {
    case dakInteger:
        return IndexOf(IntIds, id) >= 0;
    case dakDouble:
        return IndexOf(DblIds, id) >= 0;
    case dakBoolean:
        return IndexOf(BoolIds, id) >= 0;
    case dakParameter:
        return IndexOf(ParmIds, id) >= 0;
    case dakParameterArray:
        return IndexOf(PAIds, id) >= 0;
    // Only the dataset kind can reach this case, since strings, blobs and numbers below 1 were
    // answered above.
    default:
        return IndexOf(XYZIds, id) >= 0;
    }
}

// The redirected form of IsValid, used by the getters with a default so that the test looks in the
// same places as the read.
bool TParameter::Isvalid(const TDataAwareTypes& id) const {
    int node = -1;
    if (IsValidAnywhere(id, node))
        return true;
    return IsValid(id);
}

bool TParameter::IsEqual(const TDataAwareTypes& id, int value) const {
    if (!InRange(id, kIntBase, kDblBase))
        return false;
    const TParameter& set = ReadSet(id);
    // Ensures that IndexOf below finds a position; its -1 would otherwise become a huge index.
    if (!set.IsValid(id))
        return false;
    return set.IntValues[static_cast<std::size_t>(IndexOf(set.IntIds, id))] == value;
}

bool TParameter::IsEqual(const TDataAwareTypes& id, AnsiString value) const {
    if (!InRange(id, kSzBase, kIntBase))
        return false;
    const TParameter& set = ReadSet(id);
    // Because an empty text is not valid, comparing with an empty text answers false even when one
    // is held.
    if (!set.IsValid(id))
        return false;
    return set.SzValues[static_cast<std::size_t>(IndexOf(set.SzIds, id))] == value.std_str();
}

bool TParameter::IsEqual(const TDataAwareTypes& id, double value) const {
    if (!InRange(id, kDblBase, kBoolBase))
        return false;
    const TParameter& set = ReadSet(id);
    if (!set.IsValid(id))
        return false;
    // Exact comparison without tolerance: a value that went through rounding may differ, and a NaN
    // equals nothing.
    return set.DblValues[static_cast<std::size_t>(IndexOf(set.DblIds, id))] == value;
}

bool TParameter::IsEqual(const TDataAwareTypes& id, bool value) const {
    if (InRange(id, kBoolBase, kParmBase)) {
        const TParameter& set = ReadSet(id);
        if (set.IsValid(id))
            return set.BoolValues[static_cast<std::size_t>(IndexOf(set.BoolIds, id))] == value;
    }
    // A flag that is not held counts as false, so comparing it with false answers true. The same
    // holds for an identifier outside the boolean range.
    return !value;
}

// Appends to out without clearing it, kind by kind and in storage order within each kind. It reads
// only this set's own lists and includes identifiers of empty texts.
void TParameter::GetValidEnums(std::vector<TDataAwareTypes>& out) const {
    for (const auto* ids : {&SzIds, &IntIds, &DblIds, &BoolIds, &ParmIds, &PAIds, &XYZIds, &VPIds})
        out.insert(out.end(), ids->begin(), ids->end());
}

// Order counts: two sets with the same values stored as 5, 7 and as 7, 5 are unequal. HomeIdx,
// EnumTexts and RequiredControl take no part.
bool TParameter::operator==(const TParameter& other) const {
    return SzIds == other.SzIds && IntIds == other.IntIds && DblIds == other.DblIds &&
           BoolIds == other.BoolIds && ParmIds == other.ParmIds && PAIds == other.PAIds &&
           XYZIds == other.XYZIds && VPIds == other.VPIds && SzValues == other.SzValues &&
           IntValues == other.IntValues && DblValues == other.DblValues &&
           BoolValues == other.BoolValues && ParmValues == other.ParmValues &&
           PAValues == other.PAValues && XYZValues == other.XYZValues && VPValues == other.VPValues;
}

// ---------------------------------------------------------------------------
// Enum texts

void TParameter::PushVEnumText(const TDataAwareTypes& id, AnsiString text) {
    // Repeated identifiers are kept, and ReturnIndexText answers the one pushed first; replacing a
    // text needs ClearVEnumText before the new push.
    EnumTexts.push_back({id, std::move(text)});
}

void TParameter::ClearVEnumText() {
    EnumTexts.clear();
}

AnsiString TParameter::ReturnIndexText(const TDataAwareTypes& id) const {
    for (const SEnumText& entry : EnumTexts)
        if (entry.Id == id)
            return entry.Text;
    return AnsiString();
}

// ---------------------------------------------------------------------------
// Linear view of the nodes

void TParameter::SetLinearHomeIdx(int index) {
    // The index is not checked here. A negative one turns the redirect off, and one past the nodes
    // makes the next redirected access throw. The nodes lose their own home index so that the
    // redirect goes one level only.
    HomeIdx = index;
    if (std::vector<TParameter>* nodes = FindArray(DAT::paNodes))
        for (TParameter& node : *nodes)
            node.HomeIdx = -1;
}

// Chooses the home node by a text it holds, and leaves no home when none matches. An empty text
// selects nothing, as IsEqual rejects it.
void TParameter::SetLinearHomeIdx(AnsiString text, const TDataAwareTypes& id) {
    HomeIdx = -1;
    std::vector<TParameter>* nodes = FindArray(DAT::paNodes);
    if (nodes == nullptr)
        return;
    for (std::size_t i = 0; i < nodes->size(); ++i) {
        TParameter& node = (*nodes)[i];
        node.HomeIdx = -1;
        // The loop does not stop at a match, because every node still needs its home index reset;
        // the last match therefore wins, so matches at 1 and 3 give 3.
        if (node.IsEqual(id, text))
            HomeIdx = static_cast<int32_t>(i);
    }
}

void TParameter::MakeParmsLinear(TParameter& out) const {
    const std::vector<TParameter>* nodes = FindArray(DAT::paNodes);
    if (nodes == nullptr)
        return;
    // `out` may be this set or one of its nodes: walk a copy.
    const std::vector<TParameter> walk(*nodes);
    // Each node is appended before its children: A with children A1 and A2, followed by B, gives
    // A, A1, A2, B. This set itself is not appended, and the copies keep their nested nodes.
    for (const TParameter& node : walk) {
        TParameter copy(node);
        copy.HomeIdx = -1;
        out.SetParameter(DAT::paNodes, copy, out.GetPAPSize(DAT::paNodes));
        if (node.GetPAPSize(DAT::paNodes) > 0)
            node.MakeParmsLinear(out);
    }
}

// Merges every node of the tree into one set. Merge keeps what is already held, so the node met
// first in the walk wins: a parent over its children, an earlier branch over a later one. This
// set's own values outside the nodes are not included, and without nodes the result is empty.
TParameter TParameter::ReturnAllMerged() const {
    TParameter linear;
    MakeParmsLinear(linear);
    TParameter result;
    if (const std::vector<TParameter>* nodes = linear.FindArray(DAT::paNodes))
        for (const TParameter& node : *nodes)
            result.Merge(node);
    return result;
}

void TParameter::Merge(const TParameter& other) {
    // Cleared before the self check, so even merging a set with itself empties RequiredControl.
    RequiredControl.clear();
    if (this == &other)
        return;
    MergeKind(SzIds, SzValues, other.SzIds, other.SzValues);
    MergeKind(IntIds, IntValues, other.IntIds, other.IntValues);
    MergeKind(DblIds, DblValues, other.DblIds, other.DblValues);
    for (std::size_t i = 0; i < other.BoolIds.size(); ++i) {
        if (IndexOf(BoolIds, other.BoolIds[i]) >= 0)
            continue;
        BoolIds.push_back(other.BoolIds[i]);
        BoolValues.push_back(other.BoolValues[i]);
    }
    MergeKind(ParmIds, ParmValues, other.ParmIds, other.ParmValues);
    MergeKind(PAIds, PAValues, other.PAIds, other.PAValues);
    MergeKind(XYZIds, XYZValues, other.XYZIds, other.XYZValues);
    MergeKind(VPIds, VPValues, other.VPIds, other.VPValues);
}

// Searches depth first, testing a node before its children. found must be false on entry, because
// it is the signal that ends the recursion: already true, it would make the first child search
// look successful while returning null.
TParameter* TParameter::FindNode(int value, bool& found, TDataAwareTypes id) {
    std::vector<TParameter>* nodes = FindArray(DAT::paNodes);
    if (nodes == nullptr)
        return nullptr;
    for (TParameter& node : *nodes) {
        if (node.IsEqual(id, value)) {
            found = true;
            return &node;
        }
        TParameter* inner = node.FindNode(value, found, id);
        if (found)
            return inner;
    }
    return nullptr;
}

// The same walk with a text comparison. An empty text finds no node, since IsEqual does not accept
// one.
TParameter* TParameter::FindNode(const AnsiString& text, bool& found, TDataAwareTypes id) {
    std::vector<TParameter>* nodes = FindArray(DAT::paNodes);
    if (nodes == nullptr)
        return nullptr;
    for (TParameter& node : *nodes) {
        if (node.IsEqual(id, text)) {
            found = true;
            return &node;
        }
        TParameter* inner = node.FindNode(text, found, id);
        if (found)
            return inner;
    }
    return nullptr;
}

TParameter* TParameter::GetNode(int value, bool& found, const TDataAwareTypes& id) {
    // A search that has already succeeded is not repeated, so one flag can be passed through calls
    // on several sets. Such a later call answers null, and the caller must keep the earlier
    // pointer.
    if (found)
        return nullptr;
    TParameter* node = FindNode(value, found, id);
    // Without a home index, reads on the returned node use its own lists. The pointer leads into
    // this tree and ends with any change that moves or removes the node.
    if (node != nullptr)
        node->HomeIdx = -1;
    return node;
}

TParameter* TParameter::GetNode(AnsiString text, bool& found, const TDataAwareTypes& id) {
    if (found)
        return nullptr;
    TParameter* node = FindNode(text, found, id);
    if (node != nullptr)
        node->HomeIdx = -1;
    return node;
}

bool TParameter::GetNode(TParameter& out, AnsiString text, bool& found,
                         const TDataAwareTypes& id) const {
    // Answers true here without writing out, so out holds the node only when this call made the
    // match. It also stays untouched when nothing is found.
    if (found)
        return found;
    // The walk only reads; a copy keeps `out` free to be anything.
    TParameter walk(*this);
    if (TParameter* node = walk.FindNode(text, found, id)) {
        out = *node;
        out.HomeIdx = -1;
    }
    return found;
}
