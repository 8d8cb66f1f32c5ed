// The label tables, made from the identifier list.

#include "ParameterLabels.h"

// clang-format off
#define DAT_KIND_BEGIN(kind, table) const char* const table[table##Count] = {
#define DAT_ENTRY(id, name, label) label,
#define DAT_KIND_END(kind, table) };
#include "DataAwareTypes.def"
// clang-format on
