#pragma once
// The in-process office servers: a spreadsheet application ("Excel.Application")
// that keeps workbooks in memory, writes them as .xlsx and reads .xlsx, .ods
// and .xls files, and a word processor ("Word.Document") that keeps a
// document of paragraphs and a table and writes it as .docx. Nothing
// registers them but a program or a test that wants them: without them an
// automation caller gets "Invalid class string".

// Registers both servers under their program identifiers (matched ignoring
// case). Registering again replaces the earlier registration.
void RegisterOfficeServers();

// Removes both registrations; a later CreateOleObject of either identifier
// raises "Invalid class string".
void UnregisterOfficeServers();
