#pragma once
// Parameter identifiers. The number alone says which kind of value an
// identifier holds: the numbers 1 to 2189 are cut into eight consecutive
// ranges, one per kind, and the binary and XML forms store an identifier as its
// offset from the start of its range.

#include <array>
#include <cstdint>
#include <span>

#include "platform/rtl/AnsiString.h"

using TDataAwareTypes = int16_t;

// 0 below the ranges, 1 for zero, 2 to 9 for the eight ranges (string,
// integer, double, boolean, parameter set, parameter array, dataset, byte
// blob), 10 above them.
using TDataAwareKind = uint8_t;

inline constexpr TDataAwareKind dakNegative = 0;
inline constexpr TDataAwareKind dakNothing = 1;
inline constexpr TDataAwareKind dakString = 2;
inline constexpr TDataAwareKind dakInteger = 3;
inline constexpr TDataAwareKind dakDouble = 4;
inline constexpr TDataAwareKind dakBoolean = 5;
inline constexpr TDataAwareKind dakParameter = 6;
inline constexpr TDataAwareKind dakParameterArray = 7;
inline constexpr TDataAwareKind dakDataset = 8;
inline constexpr TDataAwareKind dakVoidPointer = 9;
inline constexpr TDataAwareKind dakPositive = 10;

// The kind of any integer.
TDataAwareKind DAType(int id);
// The kind's name ("String", "Nothing", "Positive Undefined Type"...).
const char* DATypeLabel(int id);
// The identifier's label, "Unlabeled Identifier" outside 1 to 2189.
const char* DATLabel(int id);

// The eight label tables in kind order, as the consistency check reads them.
using TParameterLabelTables = std::array<std::span<const char* const>, 8>;
const TParameterLabelTables& ParameterLabelTables();

// Each table carries a reserved label at a fixed identifier; when that label is
// not where its identifier says, the identifier numbering has moved (or the
// tables were cut at the wrong bases). Answers the report on the first table
// out of step (three lines joined by CR LF), or an empty text when all eight
// agree.
AnsiString CheckLabelTables(const TParameterLabelTables& tables);

// Shows the report of CheckLabelTables in a message box when it is not empty.
void ReportLabelTables(const TParameterLabelTables& tables);

// The program's start-up check of its own tables, called once the program can
// show a message: the first call shows the report of a table out of step (and
// nothing when all agree); later calls do nothing.
void CheckDataAwareLabels();

// The identifier constants, each named by its label. They live in a namespace
// because several labels begin with an underscore.
namespace DAT {
#define DAT_KIND_BEGIN(kind, table)
#define DAT_ENTRY(id, name, label) inline constexpr TDataAwareTypes name = id;
#define DAT_KIND_END(kind, table)
#include "DataAwareTypes.def"
} // namespace DAT

namespace DataAwareIdList {

// The list as numbers: each kind's range opens with its kind negated,
// followed by its identifiers.
inline constexpr int kEntries[] = {
#define DAT_KIND_BEGIN(kind, table) -(kind),
#define DAT_ENTRY(id, name, label) id,
#define DAT_KIND_END(kind, table)
#include "DataAwareTypes.def"
};

// The first identifier of each kind, by kind: 0 for dakNegative and
// dakNothing, and for dakPositive the first identifier above the ranges.
constexpr std::array<int, 11> FirstIds() {
    std::array<int, 11> first{};
    int next = 1;
    for (int entry : kEntries) {
        if (entry < 0)
            first[static_cast<std::size_t>(-entry)] = next;
        else
            next = entry + 1;
    }
    first[dakPositive] = next;
    return first;
}

inline constexpr std::array<int, 11> kFirstIds = FirstIds();

} // namespace DataAwareIdList

// The range base of a kind: its first identifier, which the binary and XML
// forms subtract from the identifiers they store. Each range ends where the
// next kind's begins; FirstIdOfKind(dakPositive) is one past the last
// identifier.
constexpr int FirstIdOfKind(TDataAwareKind kind) {
    return DataAwareIdList::kFirstIds[kind <= dakPositive ? kind : dakPositive];
}

// The range bases by name, as the stored forms use them; kVPEnd is one past
// the last identifier.
inline constexpr int kSzBase = FirstIdOfKind(dakString);
inline constexpr int kIntBase = FirstIdOfKind(dakInteger);
inline constexpr int kDblBase = FirstIdOfKind(dakDouble);
inline constexpr int kBoolBase = FirstIdOfKind(dakBoolean);
inline constexpr int kParmBase = FirstIdOfKind(dakParameter);
inline constexpr int kPABase = FirstIdOfKind(dakParameterArray);
inline constexpr int kXYZBase = FirstIdOfKind(dakDataset);
inline constexpr int kVPBase = FirstIdOfKind(dakVoidPointer);
inline constexpr int kVPEnd = FirstIdOfKind(dakPositive);
