#pragma once
// The scanners and codes that the two sources of the grid file's reader
// share (ZuroRovaIniLoad.cpp, ZuroRovaIniLoadCells.cpp); the reader itself is
// in ZuroRovaIniReader.h.

#include "ZuroRova.h"
#include "ZuroRovaIniFile.h"
#include "ZuroRovaIniReader.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

namespace zurorova_iniload {

// The integer scanner of the value sections: leading blanks, a sign, the
// digits up to the first character that is not one; what it read so far
// (0 for none), held within 32 bits.
int32_t ScanInteger(std::string_view text, std::size_t& end);
inline int32_t ScanInteger(std::string_view text) {
    std::size_t end = 0;
    return ScanInteger(text, end);
}

// The key of a line of a column- or row-keyed section ("12=value"), and the
// position of its value; false for a line that does not read as that form.
// A key too large for 32 bits reads as -1 (beyond every count).
bool SplitNumberKey(std::string_view line, int32_t& key, std::size_t& valueStart);
// The same for a cell-keyed section ("3 12=value").
bool SplitCellKey(std::string_view line, int32_t& col, int32_t& row, std::size_t& valueStart);

// Font styles as the grid file stores them: bit 0 bold, 1 italic, 2
// underline, 3 strike-out.
TFontStyles StyleFromBits(int32_t bits);
int32_t StyleBits(TFontStyles style);

} // namespace zurorova_iniload
