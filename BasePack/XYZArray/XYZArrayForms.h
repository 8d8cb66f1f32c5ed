#pragma once
// What the binary and the XML readers of an array share; not for use outside
// this module.

class TXYZArray;

namespace XYZArrayForms {
// The container's rule: every present axis as long as the shortest present
// one. A file may state different counts; values beyond the shortest axis
// have no partner, so they are dropped rather than walked past.
void CutToShortestAxis(TXYZArray& node);
} // namespace XYZArrayForms
