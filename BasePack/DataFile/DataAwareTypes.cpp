/*
 * Sorts an identifier into one of eleven kinds and finds its label, and checks that the label
 * tables still match the identifier numbering. The kind comes from comparing the identifier with
 * the first identifier of each range, and the label from the offset into that kind's table. A
 * compile-time check covers the order of the list, while the start-up check looks up one marker
 * label per table, because a table's contents can shift without the list changing.
 */
#include "DataAwareTypes.h"

#include <atomic>
#include <cstring>

#include "ParameterLabels.h"
#include "platform/rtl/Dialogs.h"

namespace {

const char* const kUnlabeled = "Unlabeled Identifier";

// Indexed directly by kind, 0 to 10, so the order must follow the dak constants.
const char* const kKindNames[11] = {"Negative Undefined Type",
                                    "Nothing",
                                    "String",
                                    "Integer",
                                    "Double",
                                    "Boolean",
                                    "Parameter",
                                    "Parameter Array",
                                    "Dataset",
                                    "Void Pointer",
                                    "Positive Undefined Type"};

// The identifier list numbers its lines 1, 2, 3... and its kinds in order, so
// that a line's number is its identifier.
constexpr bool IdListIsInOrder() {
    int expected = 1;
    int kind = dakString;
    for (int entry : DataAwareIdList::kEntries) {
        // The increment runs only on a negative entry, so kind counts range openings: -2, then 1,
        // 2 and so on, then -3. Ending at dakPositive proves that all eight ranges were opened.
        if (entry < 0 && -entry != kind++)
            return false;
        if (entry > 0 && entry != expected++)
            return false;
    }
    return kind == dakPositive;
}
static_assert(IdListIsInOrder(), "DataAwareTypes.def: identifiers or kinds out of order");

// The reserved label that each table must hold at a fixed identifier, with
// the words of its report. The identifiers are written as numbers: stored files
// hold them, so the check also catches a list whose numbering moved.
struct TLabelMarker {
    int Id;
    const char* Expected;
    const char* KindWord;
    const char* ListName;
    const char* MarkerSpelling;
};

// Entry i belongs to kind dakString + i and to table i. Only Expected is compared; the other words
// just fill the report.
const TLabelMarker kMarkers[8] = {
    {265, "szDummy5", "String", "SzParmLabel", "szDummy5"},
    {1305, "_iDummy5", "Integer", "IntParmLabel", "_iDummy5"},
    {1868, "_dDummy5", "Double", "DblParmLabel", "_dDummy5"},
    {2101, "_bDummy5", "Boolean", "BoolParmLabel", "_bDummy5"},
    {2114, "tpDummy5", "Parameter", "ParmParmLabel", "_tpDummy5"},
    {2135, "paDummy5", "Parameter array", "PAParmLabel", "_paDummy5"},
    {2161, "xyzDummy5", "XYZ array", "XYZParmLabel", "_xyzDummy5"},
    {2189, "_vpaDummy1", "Void pointer", "VPArrayLabel", "_vpaDummy1"},
};

// A negative index arises when a range base has moved past a marker: 265 with a base of 270 gives
// -5. It is tested before the cast, which would turn it into a huge unsigned number.
const char* LabelAt(std::span<const char* const> table, int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= table.size() || table[index] == nullptr)
        return kUnlabeled;
    return table[index];
}

} // namespace

TDataAwareKind DAType(int id) {
    if (id < 0)
        return dakNegative;
    if (id == 0)
        return dakNothing;
    // The first kind whose successor starts above the identifier is the answer, so each range
    // needs only its lower bound.
    for (int kind = dakString; kind <= dakVoidPointer; ++kind)
        if (id < FirstIdOfKind(static_cast<TDataAwareKind>(kind + 1)))
            return static_cast<TDataAwareKind>(kind);
    return dakPositive;
}

const char* DATypeLabel(int id) {
    return kKindNames[DAType(id)];
}

const char* DATLabel(int id) {
    const TDataAwareKind kind = DAType(id);
    // The kinds outside the eight ranges have no table, and kind - dakString would index past the
    // array.
    if (kind < dakString || kind > dakVoidPointer)
        return kUnlabeled;
    return LabelAt(ParameterLabelTables()[kind - dakString], id - FirstIdOfKind(kind));
}

const TParameterLabelTables& ParameterLabelTables() {
    static const TParameterLabelTables tables = {
        std::span<const char* const>(SzParmLabel),   std::span<const char* const>(IntParmLabel),
        std::span<const char* const>(DblParmLabel),  std::span<const char* const>(BoolParmLabel),
        std::span<const char* const>(ParmParmLabel), std::span<const char* const>(PAParmLabel),
        std::span<const char* const>(XYZParmLabel),  std::span<const char* const>(VPArrayLabel)};
    return tables;
}

AnsiString CheckLabelTables(const TParameterLabelTables& tables) {
    for (std::size_t i = 0; i < tables.size(); ++i) {
        const TLabelMarker& marker = kMarkers[i];
        const auto kind = static_cast<TDataAwareKind>(dakString + i);
        // The string range starts at 1, so marker 265 is looked up at index 264. LabelAt answers a
        // text even for a short table, so strcmp gets no null pointer.
        const char* found = LabelAt(tables[i], marker.Id - FirstIdOfKind(kind));
        if (std::strcmp(found, marker.Expected) == 0)
            continue;
        return AnsiString("DESIGN TIME ERROR\r\n") + marker.KindWord + " parameter string list \"" +
               marker.ListName + "\" is out of sync.\r\n" + marker.ListName + "[" +
               marker.MarkerSpelling + "] = \"" + found + "\".";
    }
    return AnsiString();
}

void ReportLabelTables(const TParameterLabelTables& tables) {
    const AnsiString report = CheckLabelTables(tables);
    if (!report.IsEmpty())
        ShowMessage(report);
}

void CheckDataAwareLabels() {
    static std::atomic<bool> checked{false};
    // exchange sets the flag and returns its old value in one step, so only one caller gets
    // through even if two threads arrive together.
    if (checked.exchange(true))
        return;
    ReportLabelTables(ParameterLabelTables());
}
