// Name tables of the data types, unit types and unit multipliers. Each table
// is indexed by the enumeration value; a value outside a table has no text.

#include "Axisinfo.h"

#include <iterator>

namespace {

// The position of an entry is its meaning, so a name may not be inserted or removed in the middle.
// A new type needs its enumerator, its entry and the bound raised together: with a bound larger
// than the list, the remaining entries would be null pointers, which Lookup would hand out as they
// are.
const char* const kDataTypeNames[76] = {
    "",                        // 0
    "",                        // 1
    "Frequency",               // 2
    "Time",                    // 3
    "Antenna Factor",          // 4
    "Magnetic Antenna Factor", // 5
    "Electric Field",          // 6
    "Magnetic Field",          // 7
    "Response",                // 8
    "Gain",                    // 9
    "Loss",                    // 10
    "VSWR",                    // 11
    "Reflectivity",            // 12
    "Transfer Impedance",      // 13
    "Impedance",               // 14
    "Resistance",              // 15
    "Capacitance",             // 16
    "Inductance",              // 17
    "Voltage",                 // 18
    "Current",                 // 19
    "Power",                   // 20
    "Forward Power",           // 21
    "Reverse Power",           // 22
    "Total Power",             // 23
    "Conversion Factor",       // 24
    "Position",                // 25
    "Height",                  // 26
    "Angle",                   // 27
    "Phi Angle",               // 28
    "Theta Angle",             // 29
    "S11",                     // 30
    "S12",                     // 31
    "S21",                     // 32
    "S22",                     // 33
    "Target",                  // 34
    "Delay",                   // 35
    "X",                       // 36
    "Y",                       // 37
    "EIRP",                    // 38
    "EIS",                     // 39
    "EDRP",                    // 40
    "EDS",                     // 41
    "Relative Power",          // 42
    "Pattern",                 // 43
    "Z",                       // 44
    "A/R",                     // 45
    "B/R",                     // 46
    "A/B",                     // 47
    "Row Count",               // 48
    "Column Count",            // 49
    "Throughput",              // 50
    "Attenuation",             // 51
    "Axial Ratio",             // 52
    "RSS",                     // 53
    "RSS Sensitivity",         // 54
    "RSS Curve",               // 55
    "Phase",                   // 56
    "TIS",                     // 57
    "EIS with Interferer",     // 58
    "Degradation",             // 59
    "TRP",                     // 60
    "Output Port",             // 61
    "Input Port",              // 62
    "Emulator Step",           // 63
    "Total Gain",              // 64
    "Internal Gain",           // 65
    "External Gain",           // 66
    "Relative Gain",           // 67
    "Total Phase",             // 68
    "Relative Phase",          // 69
    "Center Frequency",        // 70
    "Amplitude",               // 71
    "Error Rate",              // 72
    "Goniometer Angle",        // 73
    "Interferer Frequency",    // 74
    "Intermed. Chan. Degrad.", // 75
};
// Stops at DT_Attenuation (51); the length of this table decides where the long names take over.
// Extending it means filling each place up to the new type, because an empty entry inside the
// table is returned as it is and does not fall back to the long name.
const char* const kDataTypeShortNames[52] = {
    "",         // 0
    "",         // 1
    "Freq",     // 2
    "T",        // 3
    "AF",       // 4
    "MAF",      // 5
    "E",        // 6
    "H",        // 7
    "Rsp",      // 8
    "Gain",     // 9
    "Loss",     // 10
    "VSWR",     // 11
    "Refl",     // 12
    "xfer Imp", // 13
    "Imp",      // 14
    "R",        // 15
    "C",        // 16
    "L",        // 17
    "V",        // 18
    "I",        // 19
    "P",        // 20
    "PFwd",     // 21
    "PRev",     // 22
    "PTotal",   // 23
    "CF",       // 24
    "Pos",      // 25
    "Hgt",      // 26
    "Angle",    // 27
    "Phi",      // 28
    "Theta",    // 29
    "S11",      // 30
    "S12",      // 31
    "S21",      // 32
    "S22",      // 33
    "Tgt",      // 34
    "Dly",      // 35
    "X",        // 36
    "Y",        // 37
    "EIRP",     // 38
    "EIS",      // 39
    "EDRP",     // 40
    "EDS",      // 41
    "Rel Pwr",  // 42
    "Pat",      // 43
    "Z",        // 44
    "A/R",      // 45
    "B/R",      // 46
    "A/B",      // 47
    "# Rows",   // 48
    "# Cols",   // 49
    "ThrPt",    // 50
    "Atten",    // 51
};
// Indexed by the distance from DT_Special: DT_TestPosition, 0x8003, is entry 3.
const char* const kSpecialDataTypeNames[10] = {
    "",                 // 0
    "Polarization",     // 1
    "DataSetType",      // 2
    "Test Position",    // 3
    "Point Values",     // 4
    "S Parameters",     // 5
    "Format",           // 6
    "Correction Array", // 7
    "Std Dataview",     // 8
    "Data Set",         // 9
};
// One entry shorter than the long table, so DT_DataSet (index 9) takes its long name.
const char* const kSpecialDataTypeShortNames[9] = {
    "",             // 0
    "Plr",          // 1
    "Type",         // 2
    "Posn",         // 3
    "Values",       // 4
    "S-Parm",       // 5
    "Format",       // 6
    "Cor'n Array",  // 7
    "Std Dataview", // 8
};

// Entries 0 to 2 are empty because GetUnits() settles those units before it looks here. The names
// are joined directly to a prefix, as in "k" and "Ohms" for "kOhms". The degree sign is a single
// byte, which is not valid UTF-8 on its own.
const char* const kUnitTypeNames[24] = {
    "",     // 0: no unit
    "",     // 1: default; "dB" with the decibel flag
    "",     // 2: user-defined; the Units text
    "Hz",   // 3
    "s",    // 4
    "W",    // 5
    "V",    // 6
    "A",    // 7
    "Ohms", // 8
    "F",    // 9
    "H",    // 10
    "V/m",  // 11
    "A/m",  // 12
    "m",    // 13
    "/m",   // 14
    "\xB0", // 15: the degree sign in Windows-1252
    "Rad",  // 16
    "S",    // 17
    "S/m",  // 18
    "min",  // 19
    "hr",   // 20
    "",     // 21: "dBi" with the decibel flag
    "bps",  // 22
    "%",    // 23
};

// Same order as the factors in TAxisInfo::GetUnitMultiplierValue(); the two must change together,
// or an axis would show one prefix and scale by another.
const char* const kUnitMultiplierPrefixes[12] = {
    "", "f", "p", "n", "u", "m", "k", "M", "G", "T", "c", "d",
};

// N is deduced from the array itself, so the check follows a table when its bound changes. The
// index is unsigned, so one comparison covers the whole range.
template <std::size_t N> const char* Lookup(const char* const (&table)[N], unsigned index) {
    return index < N ? table[index] : "";
}

} // namespace

// Values from 76 to 0x7FFF fall into the gap between the two tables and give "".
const char* GetDataTypeName(TKZDataType type) {
    if (type < DT_Special)
        return Lookup(kDataTypeNames, type);
    // The branch above keeps the difference from going negative; 0x800A gives index 10, one past
    // the table, and so "".
    return Lookup(kSpecialDataTypeNames, type - DT_Special);
}

const char* GetDataTypeShortName(TKZDataType type) {
    // Legends are built from the short name, so a type without one shows its
    // long name rather than nothing.
    if (type < DT_Special) {
        // DT_Frequency (2) gives "Freq"; DT_TRP (60) lies past the short table and gives its long
        // name "TRP".
        if (type < std::size(kDataTypeShortNames))
            return kDataTypeShortNames[type];
        return Lookup(kDataTypeNames, type);
    }
    // The same two steps for the categories: 0x8001 gives "Plr", 0x8009 gives "Data Set", and
    // 0x800A gives "" from the last lookup.
    const unsigned special = type - DT_Special;
    if (special < std::size(kSpecialDataTypeShortNames))
        return kSpecialDataTypeShortNames[special];
    return Lookup(kSpecialDataTypeNames, special);
}

// An empty answer does not tell an unknown unit from a known one without a name, such as
// UT_Isotropic.
const char* GetUnitTypeName(TKZUnitType type) {
    return Lookup(kUnitTypeNames, type);
}

// Multipliers from 12 on give no prefix, which agrees with the factor of 1.0 they get in
// GetUnitMultiplierValue().
const char* GetUnitMultiplierPrefix(TKZUnitMultiplier multiplier) {
    return Lookup(kUnitMultiplierPrefixes, multiplier);
}
