// The text listing of a parameter set and the utilities the measurement
// programs use: copying and comparing single values, the test result, and the
// list of required controls with its packed form in a byte blob.

#include <map>
#include <memory>

#include "Parameter.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"

namespace {

const char* const kRule =
    "--------------------------------------------------------------------------------";
const char* const kStep = "     ";

// Kind marks of the packed required-control words, by kind 2 to 9.
constexpr uint16_t kRequiredMark[10] = {0,      0,      0,      0x1000, 0x2000,
                                        0x3000, 0x4000, 0x5000, 0x6000, 0x7000};
// Range base by the high four bits of a packed word; 0 (texts) and 8 to 15
// add nothing.
constexpr int kWordBase[16] = {0,         kIntBase, kDblBase, kBoolBase,
                               kParmBase, kPABase,  kXYZBase, kVPBase};

// Each identifier once, ascending, with the position of its last entry.
std::map<TDataAwareTypes, std::size_t> LastEntries(const std::vector<TDataAwareTypes>& ids) {
    // A repeated identifier overwrites its earlier position, and the map sorts: 7, 3, 7 gives 3 at
    // position 1 and 7 at position 2.
    std::map<TDataAwareTypes, std::size_t> entries;
    for (std::size_t i = 0; i < ids.size(); ++i)
        entries[ids[i]] = i;
    return entries;
}

} // namespace

AnsiString TParameter::ReturnINIFormat(short id, AnsiString value) {
    const AnsiString label = DATLabel(id);
    AnsiString line;
    // Lines with these two labels start without the extra step, so they stand out to the left of
    // the other values.
    if (!(label == "IUT" || label == "Node ID"))
        line = kStep;
    return line + label + "=" + value;
}

// A null list marks the outermost call, which makes the list, adds the opening rule and saves the
// file at the end. Calls for array elements share the caller's list, so they write no file. Nested
// sets and byte blobs get no line.
void TParameter::TextFormatSave(AnsiString fileName, TStringList* list, AnsiString indent) {
    std::unique_ptr<TStringList> own;
    if (list == nullptr) {
        own = std::make_unique<TStringList>();
        list = own.get();
        list->Add(indent + kRule);
    }

    auto addLine = [&](TDataAwareTypes id, const AnsiString& valueText) {
        if (AnsiString(DATLabel(id)) == "NODISPLAY")
            return;
        AnsiString text = valueText;
        // The test result is tested first so that its word comes from GetTestResults; for other
        // identifiers a nonempty index text replaces the plain value.
        if (id == DAT::iTestResults)
            text = GetTestResults(varString).AsString();
        else if (!ReturnIndexText(id).IsEmpty())
            text = ReturnIndexText(id);
        list->Add(indent + ReturnINIFormat(id, text));
    };

    for (const auto& [id, i] : LastEntries(SzIds))
        addLine(id, AnsiString(SzValues[i]));
    for (const auto& [id, i] : LastEntries(IntIds))
        addLine(id, IntToStr(IntValues[i]));
    for (const auto& [id, i] : LastEntries(DblIds))
        addLine(id, FloatToStr(DblValues[i]));
    for (const auto& [id, i] : LastEntries(BoolIds))
        addLine(id, BoolValues[i] ? "true" : "false");
    // A dataset is listed only by its index text; without one it gets no line at all.
    for (const auto& [id, i] : LastEntries(XYZIds)) {
        const AnsiString text = ReturnIndexText(id);
        if (!text.IsEmpty() && AnsiString(DATLabel(id)) != "NODISPLAY")
            list->Add(indent + ReturnINIFormat(id, text));
    }
    // Arrays are listed in stored order and not through LastEntries, so an identifier held twice
    // shows both of its arrays.
    for (std::size_t p = 0; p < PAIds.size(); ++p) {
        if (PAValues[p].empty())
            continue;
        list->Add(indent + ReturnINIFormat(PAIds[p], AnsiString()));
        list->Add(indent + kStep + kRule);
        for (TParameter& element : PAValues[p])
            element.TextFormatSave(fileName, list, indent + kStep);
    }
    list->Add(indent + kRule);

    if (own)
        own->SaveToFile(fileName);
}

// A value the source does not hold is passed over, and this set keeps its own. The tests rely on
// the ranges ascending by kind, so each needs only an upper bound; identifiers from kParmBase on
// throw, but only when the source holds them.
void TParameter::CopyParm(TParameter& source, TDataAwareTypes id) {
    if (!source.Isvalid(id))
        return;
    if (id < kIntBase)
        SetParameter(id, source.GetSzParameter(id));
    else if (id < kDblBase)
        SetParameter(id, source.GetIParameter(id));
    else if (id < kBoolBase)
        SetParameter(id, source.GetDParameter(id));
    else if (id < kParmBase)
        SetParameter(id, source.GetBParameter(id));
    else
        throw TKZExceptions(AnsiString("CopyParm not currently supported for this type."));
}

// Two absent values count as equal, an absent and a present one as different. The throw for
// unsupported kinds is therefore reached only when both sets hold the value. Doubles are compared
// exactly, without a tolerance.
bool TParameter::CompareParm(TParameter& other, TDataAwareTypes id) {
    const bool mine = Isvalid(id);
    const bool theirs = other.Isvalid(id);
    if (!mine && !theirs)
        return true;
    if (mine != theirs)
        return false;
    if (id < kIntBase)
        return GetSzParameter(id) == other.GetSzParameter(id);
    if (id < kDblBase)
        return GetIParameter(id) == other.GetIParameter(id);
    if (id < kBoolBase)
        return GetDParameter(id) == other.GetDParameter(id);
    if (id < kParmBase)
        return GetBParameter(id) == other.GetBParameter(id);
    throw TKZExceptions(AnsiString("CompareParm not currently supported for this type."));
}

void TParameter::SetTestResults(Variant result) {
    int number = 0;
    // Texts must match exactly, including case. One that matches none of the four stores 0, which
    // GetTestResults returns as an empty text.
    if (result.VType() == varString) {
        const AnsiString text = result.AsString();
        if (text == "Pass")
            number = 1;
        else if (text == "Fail")
            number = 2;
        else if (text == "Error")
            number = 3;
        else if (text == "Aborted")
            number = 4;
    } else {
        // A number is stored as it comes; outside 1 to 4 it has no word and is listed as an empty
        // text.
        number = result.AsInt();
    }
    SetParameter(DAT::iTestResults, number);
}

Variant TParameter::GetTestResults(int variantType) {
    const int number = GetIParameter(DAT::iTestResults, 0);
    if (variantType != varString)
        return Variant(number);
    switch (number) {
    case 1:
        return Variant("Passed");
    case 2:
        return Variant("Failed");
    case 3:
        return Variant("Error");
    case 4:
        return Variant("Aborted");
    default:
        return Variant("");
    }
}

void TParameter::PrepareDAWControlRequired() {
    RequiredControl.clear();
}

void TParameter::SetDAWControlRequired(const TDataAwareTypes& id, bool required) {
    // False does not take an identifier off the list; only PrepareDAWControlRequired empties it,
    // so that has to run before a new round of calls. Repeated identifiers are kept.
    if (required)
        RequiredControl.push_back(id);
}

bool TParameter::IsDAWControlRequired(const TDataAwareTypes& id) {
    for (TDataAwareTypes held : RequiredControl)
        if (held == id)
            return true;
    return false;
}

void TParameter::SaveDAWControlRequired() {
    if (HomeIdx >= 0)
        return;
    // The old blob goes first, so that an empty list leaves none behind for a later load to find.
    ClearParameter(DAT::vpaRequiredControl);
    if (RequiredControl.empty())
        return;
    // An identifier outside every range has no word; the blob holds exactly
    // the words written, so no zero word is left standing for it.
    std::vector<uint8_t> words;
    words.reserve(2 * RequiredControl.size());
    for (TDataAwareTypes id : RequiredControl) {
        if (id < 0 || id >= kVPEnd)
            continue;
        // The high four bits name the kind and the low twelve hold the offset in its range: the
        // integer identifier kIntBase + 5 becomes 0x1005. A text identifier is stored unmarked.
        uint16_t word = 0;
        const TDataAwareKind kind = DAType(id);
        if (kind == dakString)
            word = static_cast<uint16_t>(id);
        else if (kind >= dakInteger && kind <= dakVoidPointer)
            word = static_cast<uint16_t>((id - FirstIdOfKind(kind)) | kRequiredMark[kind]);
        // Low byte first, as the loader puts them together again: 0x1005 is stored as 05 10.
        words.push_back(static_cast<uint8_t>(word & 0xFF));
        words.push_back(static_cast<uint8_t>(word >> 8));
    }
    if (!words.empty())
        SetParameter(DAT::vpaRequiredControl, static_cast<unsigned>(words.size()), words.data());
}

void TParameter::LoadDAWControlRequipred() {
    if (HomeIdx >= 0)
        return;
    RequiredControl.clear();
    if (!Isvalid(DAT::vpaRequiredControl) || GetVPSize(DAT::vpaRequiredControl) == 0)
        return;
    std::vector<uint8_t> bytes(GetVPSize(DAT::vpaRequiredControl));
    GetParameter(DAT::vpaRequiredControl, static_cast<void*>(bytes.data()));
    // Stepping by whole pairs leaves out a lone last byte of a blob of odd size.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        // Undoes the packing: 0x1005 splits into offset 5 and mark 1, whose base is kIntBase. Only
        // twelve bits of offset survive the mask, so offsets must stay below 4096.
        const unsigned word = bytes[i] | (static_cast<unsigned>(bytes[i + 1]) << 8);
        RequiredControl.push_back(
            static_cast<TDataAwareTypes>((word & 0x0FFF) + kWordBase[word >> 12]));
    }
}

// Both arguments gather results over the whole recursion, so the caller starts with a count of 0
// and an empty text. The limit is tested only on entry: a set begun at 10 or fewer still lists all
// its missing fields, so the count can end well above 10.
bool TParameter::RequiredFieldsFilled(AnsiString& missing, int& count) {
    if (count > 10)
        return false;
    for (TDataAwareTypes id : RequiredControl) {
        if (Isvalid(id))
            continue;
        ++count;
        missing += AnsiString(DATLabel(id)) + "\r\n";
    }
    // Each element is checked against its own list of required controls. Its answer can be ignored
    // because every missing field has already raised the shared count, which decides the final
    // result.
    for (int id = kPABase; id < kXYZBase; ++id) {
        const int size = GetPAPSize(static_cast<TDataAwareTypes>(id));
        for (int k = 0; k < size; ++k) {
            TParameter element;
            GetPAParameter(static_cast<TDataAwareTypes>(id), element, k);
            element.RequiredFieldsFilled(missing, count);
        }
    }
    return count == 0;
}
