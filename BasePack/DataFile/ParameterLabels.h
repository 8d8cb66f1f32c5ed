#pragma once
// The label of every parameter identifier, one table per kind, each in
// identifier order: the label of `id` is the entry at `id` minus the first
// identifier of its kind. The labels name the identifier constants, head the
// parameter listings and are the element names of the XML parameter form, so
// they stand exactly as the suite has always spelled them. They are written
// once, in DataAwareTypes.def.

#include "DataAwareTypes.h"

// The number of labels, and of identifiers, of a kind 2 to 9.
constexpr int LabelCountOfKind(TDataAwareKind kind) {
    return FirstIdOfKind(static_cast<TDataAwareKind>(kind + 1)) - FirstIdOfKind(kind);
}

inline constexpr int SzParmLabelCount = LabelCountOfKind(dakString);
inline constexpr int IntParmLabelCount = LabelCountOfKind(dakInteger);
inline constexpr int DblParmLabelCount = LabelCountOfKind(dakDouble);
inline constexpr int BoolParmLabelCount = LabelCountOfKind(dakBoolean);
inline constexpr int ParmParmLabelCount = LabelCountOfKind(dakParameter);
inline constexpr int PAParmLabelCount = LabelCountOfKind(dakParameterArray);
inline constexpr int XYZParmLabelCount = LabelCountOfKind(dakDataset);
inline constexpr int VPArrayLabelCount = LabelCountOfKind(dakVoidPointer);

extern const char* const SzParmLabel[SzParmLabelCount];
extern const char* const IntParmLabel[IntParmLabelCount];
extern const char* const DblParmLabel[DblParmLabelCount];
extern const char* const BoolParmLabel[BoolParmLabelCount];
extern const char* const ParmParmLabel[ParmParmLabelCount];
extern const char* const PAParmLabel[PAParmLabelCount];
extern const char* const XYZParmLabel[XYZParmLabelCount];
extern const char* const VPArrayLabel[VPArrayLabelCount];
