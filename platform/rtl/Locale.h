#pragma once
// The user's number conventions. Files and labels always use the C
// convention through the locale-independent routines; only the class
// library's user-facing conversions (FloatToStr and kin) follow the user's
// decimal separator, which is taken once at start-up.

// Sets FormatSettings.DecimalSeparator from the locale the environment names
// for numbers (LC_ALL, else LC_NUMERIC, else LANG; an empty variable counts
// as unset). A locale that is unset, unknown or whose separator is not a
// single byte gives '.'. The process locale is not changed.
void InitFormatSettingsFromEnvironment();

// Puts LC_NUMERIC back to "C" for the whole process, so that C library
// formatting and parsing use the full stop even after a toolkit has taken
// the user's locale.
void ResetNumericLocaleToC();
