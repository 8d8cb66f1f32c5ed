// Loading a grid file into the grid: rows, columns and cells.

#include "ZuroRovaIniFile.h"
#include "ZuroRova_p.h"
