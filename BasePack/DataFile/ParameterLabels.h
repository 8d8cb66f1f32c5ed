#pragma once
// The label of every parameter identifier, one table per kind, each in
// identifier order: the label of `id` is the entry at `id` minus the first
// identifier of its kind. The labels name the identifier constants, head the
// parameter listings and are the element names of the XML parameter form, so
// they stand exactly as the suite has always spelled them.

inline constexpr int SzParmLabelCount = 274;
inline constexpr int IntParmLabelCount = 1035;
inline constexpr int DblParmLabelCount = 563;
inline constexpr int BoolParmLabelCount = 233;
inline constexpr int ParmParmLabelCount = 13;
inline constexpr int PAParmLabelCount = 21;
inline constexpr int XYZParmLabelCount = 27;
inline constexpr int VPArrayLabelCount = 23;

extern const char* const SzParmLabel[SzParmLabelCount];     // 1 to 274
extern const char* const IntParmLabel[IntParmLabelCount];   // 275 to 1309
extern const char* const DblParmLabel[DblParmLabelCount];   // 1310 to 1872
extern const char* const BoolParmLabel[BoolParmLabelCount]; // 1873 to 2105
extern const char* const ParmParmLabel[ParmParmLabelCount]; // 2106 to 2118
extern const char* const PAParmLabel[PAParmLabelCount];     // 2119 to 2139
extern const char* const XYZParmLabel[XYZParmLabelCount];   // 2140 to 2166
extern const char* const VPArrayLabel[VPArrayLabelCount];   // 2167 to 2189
