#pragma once
// qvgrid's command script: one command a line run against a shown grid on
// the clipboard in memory, each answered on standard output (see
// qvgrid_script.cpp for the language and the lines printed).

#include <cstdio>

class TZuroRova;

// Runs the script read from `in` (named `name` in messages). Answers the
// tool's exit status: 0 when every line ran, 2 after a line it cannot read,
// 1 when the grid raised an error; the message is on standard error and the
// lines after it are not run.
int RunGridScript(TZuroRova* grid, std::FILE* in, const char* name);

// ---- Export to a spreadsheet application ----
// What `servers on` calls to register the office servers again (the
// program's own registration at start); nothing when none is set.
void SetOfficeServerRegistration(void (*registerServers)());
// ---- end of export to a spreadsheet application ----
