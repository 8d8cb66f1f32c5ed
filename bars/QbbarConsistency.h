#pragma once
// Self-checks of the dock sites' rows: whether the rows and columns of a dock
// site hold together after a dock, a move or a layout. Tests run them when a
// dock or layout test ends, so that a broken row shows where it breaks rather
// than where it is next laid out. Each answers false with the first fault
// found described in `fault`.

#include "bars/QbbarBars.h"

#include <string>

// Every row the dock's own and, unless its bars are loading, not empty;
// every column its row's, showing a toolbar window, and no window in two
// columns; every toolbar window that names this dock as its own and docks
// (not moving) in one of its columns.
bool qbDockRowsConsistent(const TqbDockControl& dock, std::string& fault);
// The same for the manager's four main docks and every dock site its bars
// name.
bool qbBarManagerDocksConsistent(const TqbBarManager& manager, std::string& fault);
