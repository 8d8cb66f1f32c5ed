#pragma once
// The user's number conventions. Files and labels always use the C
// convention through the locale-independent routines; only the class
// library's user-facing conversions (FloatToStr and kin) follow the user's
// decimal separator, which is taken once at start-up.

// Sets FormatSettings from the locales the environment names for numbers,
// money and time (LC_ALL, else LC_NUMERIC / LC_MONETARY / LC_TIME, else LANG;
// an empty variable counts as unset), translated to the class library's
// format letters. The list separator is ";" when the decimal separator is
// ",", else ",". An item the locale lacks, or that is not one Windows-1252
// character where one is needed, takes the "en" preset's; an unset, unknown,
// "C" or "POSIX" locale gives the "en" preset. The first day of the week is
// the locale's first weekday, counted from the day its weeks are numbered
// from. The process locale is not changed.
void InitFormatSettingsFromEnvironment();

// The fixed presets for tests and tools: "en" (. , , $ "$1" "($1)" 2 / : AM
// PM m/d/yyyy h:nn:ss AMPM, weeks from Sunday) and "de" (, . ; EUR-sign
// "1 EUR" "-1 EUR" 2 . : no AM/PM dd.mm.yyyy hh:nn:ss, weeks from Monday).
// False, and nothing changed, for another name.
bool SetFormatSettingsPreset(const char* name);

// Puts LC_NUMERIC back to "C" for the whole process, so that C library
// formatting and parsing use the full stop even after a toolkit has taken
// the user's locale.
void ResetNumericLocaleToC();
