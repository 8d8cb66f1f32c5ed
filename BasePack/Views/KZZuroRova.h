#pragma once
// The table view's unit. For now it holds only the program-wide number
// format of the table's Y values; the table view and its fill join it.

// The printf format of the table's Y values, terminator included: the
// Parameters page of each loaded file writes it, the table fill reads it.
// "0" until a file asks for a width and precision.
extern char szGlobalYAxisFormat[20];
